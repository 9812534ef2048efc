#pragma once
// Writing an output file (an export, a report as PDF) where the user says.
//
// A regular file is written beside its destination under a temporary name and
// put in place with one rename once complete, so a failure or a kill leaves
// the old file or the new one. Anything else that already has the name (a
// device such as /dev/null or /dev/full, a FIFO, a link into /proc/self/fd or
// /dev/fd such as /dev/stdout) is written directly: renaming over it would
// replace the node, or leave the caller's open file behind unwritten. A
// destination that is one of the files kept from output (the container,
// journal, use file and lock marker of every data set this process opened) is
// refused, compared as real files, so links and ".." are caught; so is any
// container of ours, whichever data set it belongs to (known by the
// application id in its SQLite header, whatever its name), its journals
// (-journal, -wal, -shm) and the use file and lock marker beside it.

#include <QIODevice>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace platform {

class FileLock;

// The application id in the SQLite header of every container of ours (the
// store's Database::kApplicationId).
inline constexpr quint32 kContainerApplicationId = 0x514C4E31;

// The regular file `path` is a container of ours (read without following a
// FIFO or device: only a regular file is opened).
bool isOurContainer(const QString& path);

// Files that no output may be written onto, for the life of the process.
// Names that do not exist yet (a journal) are kept by their real folder.
void keepFromOutput(const QStringList& files);

// Why an output cannot go to `path` (a folder, a missing folder, one of the
// files kept from output, no right to write there), checked without writing
// anything: nullopt when it can.
std::optional<QString> outputRefusal(const QString& path);

// The output as a device: open(), write, then commit() to put it in place;
// destroyed or cancel()led uncommitted, it leaves the destination as it was
// (a direct write has by then reached it, as it would have through any
// program). Error texts are the system's own ("No space left on device").
class OutputFile : public QIODevice {
public:
    explicit OutputFile(QString path);
    ~OutputFile() override;

    // Checks outputRefusal() and opens; false with why() when it cannot.
    bool open();
    bool commit();
    void cancel();
    // Written straight into the destination, not under a temporary name.
    bool isDirect() const { return direct_; }
    const QString& path() const { return path_; }
    // The refusal or the failure, the file named: "FILE: why".
    const QString& why() const { return why_; }

    bool isSequential() const override { return true; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override;

private:
    bool fail(const QString& what);

    QString path_;
    QString target_; // the real file a temporary is renamed onto
    QString temp_;   // the temporary beside it, while writing
    QString why_;
    std::unique_ptr<FileLock> lock_; // held on the temporary while writing
    int fd_ = -1;
    bool direct_ = false;
    bool failed_ = false;
};

// Removes temporaries of killed writes in `folder` (by name, and only where no
// live writer holds its lock on the file).
void sweepOutputLeftovers(const QString& folder);

} // namespace platform
