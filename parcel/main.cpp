// parcel: packs a folder into a zip archive, or extracts one, with exactly
// these two command lines:
//   parcel -a ARCHIVE FOLDER      packs FOLDER's files, stored relative to it
//   parcel -e -p ARCHIVE FOLDER   extracts ARCHIVE into FOLDER with the stored paths
//
// Extraction trusts nothing in the archive: absolute names, drive letters, ".."
// and backslashes, links, devices and duplicate names are refused, sizes and
// the compression ratio are capped, and everything is first written into a
// fresh folder inside FOLDER, then moved into place only when the whole
// archive has read back sound. A refused or damaged archive leaves FOLDER as
// it was. Exit status: 0 done, 1 refused or failed (one line on stderr), 2
// wrong usage.

#include <archive.h>
#include <archive_entry.h>

#include <cerrno>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <langinfo.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Far above any data set, far below what fills a disk by surprise.
constexpr std::uint64_t kMaxTotal = std::uint64_t(64) << 30;
constexpr std::uint64_t kMaxEntries = 100000;
// Data sets compress tenfold or so; a ratio past this is a bomb. Judged once
// enough has come out that the archive's own overhead no longer counts.
constexpr std::uint64_t kMaxRatio = 200;
constexpr std::uint64_t kRatioFrom = std::uint64_t(16) << 20;
constexpr size_t kBlock = size_t(1) << 20;

struct Refusal {
    std::string why;
};

[[noreturn]] void refuse(std::string why) {
    throw Refusal{std::move(why)};
}

std::string sysError(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

// ---- packing ---------------------------------------------------------------

void writeAll(archive* a, int fd, const std::string& name) {
    std::vector<char> buf(kBlock);
    for (;;) {
        const ssize_t n = ::read(fd, buf.data(), buf.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            refuse(sysError(name));
        }
        if (n == 0)
            return;
        if (archive_write_data(a, buf.data(), size_t(n)) != n)
            refuse(name + ": " + archive_error_string(a));
    }
}

void pack(const fs::path& archivePath, const fs::path& folder) {
    std::error_code ec;
    if (!fs::is_directory(folder, ec))
        refuse(folder.string() + ": no such folder");
    const fs::path target = fs::absolute(archivePath);
    // Written beside its final name and moved there whole: a failed run
    // never leaves half an archive under the name.
    const fs::path part = target.string() + ".part";
    archive* a = archive_write_new();
    archive_write_set_format_zip(a);
    // Names in UTF-8 with the zip's UTF-8 flag set, whatever the locale.
    archive_write_set_options(a, "zip:compression=deflate,zip:hdrcharset=UTF-8");
    if (archive_write_open_filename(a, part.c_str()) != ARCHIVE_OK) {
        std::string why = part.string() + ": " + archive_error_string(a);
        archive_write_free(a);
        refuse(why);
    }
    try {
        const fs::path base = fs::canonical(folder);
        for (auto it = fs::recursive_directory_iterator(base);
             it != fs::recursive_directory_iterator(); ++it) {
            const fs::path& p = it->path();
            // Never the archive itself, nor the part being written, however the
            // folder was reached (a link to it, a link inside it).
            if (p == part || fs::equivalent(p, target, ec) || fs::equivalent(p, part, ec))
                continue;
            const fs::file_status st = it->symlink_status();
            const bool dir = fs::is_directory(st);
            if (!dir && !fs::is_regular_file(st))
                continue; // links and special files are no data
            const std::string rel = fs::relative(p, base).generic_string() + (dir ? "/" : "");
            struct stat info {};
            int fd = -1;
            if (!dir) {
                fd = ::open(p.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
                if (fd < 0 || ::fstat(fd, &info) != 0)
                    refuse(sysError(p.string()));
            } else if (::lstat(p.c_str(), &info) != 0) {
                refuse(sysError(p.string()));
            }
            archive_entry* e = archive_entry_new();
            archive_entry_set_pathname_utf8(e, rel.c_str());
            archive_entry_set_filetype(e, dir ? AE_IFDIR : AE_IFREG);
            archive_entry_set_perm(e, info.st_mode & 0777);
            archive_entry_set_mtime(e, info.st_mtime, 0);
            archive_entry_set_size(e, dir ? 0 : info.st_size);
            const int r = archive_write_header(a, e);
            archive_entry_free(e);
            if (r != ARCHIVE_OK) {
                if (fd >= 0)
                    ::close(fd);
                refuse(rel + ": " + archive_error_string(a));
            }
            if (fd >= 0) {
                try {
                    writeAll(a, fd, p.string());
                } catch (...) {
                    ::close(fd);
                    throw;
                }
                ::close(fd);
            }
        }
        if (archive_write_close(a) != ARCHIVE_OK)
            refuse(part.string() + ": " + archive_error_string(a));
        archive_write_free(a);
        a = nullptr;
        const int fd = ::open(part.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || ::fsync(fd) != 0)
            refuse(sysError(part.string()));
        ::close(fd);
        fs::rename(part, target);
    } catch (const fs::filesystem_error& e) {
        if (a)
            archive_write_free(a);
        fs::remove(part, ec);
        refuse(e.what());
    } catch (...) {
        if (a)
            archive_write_free(a);
        fs::remove(part, ec);
        throw;
    }
}

// ---- extracting ------------------------------------------------------------

// The stored name as a relative path of plain components, or a refusal.
fs::path safeName(const char* stored) {
    if (!stored || !*stored)
        refuse("an entry without a name");
    const std::string_view name(stored);
    const std::string shown(name);
    if (name.find('\\') != std::string_view::npos || name.find(':') != std::string_view::npos)
        refuse(shown + ": drive letters and backslashes are refused");
    if (name.front() == '/')
        refuse(shown + ": absolute paths are refused");
    fs::path out;
    size_t from = 0;
    while (from <= name.size()) {
        size_t to = name.find('/', from);
        if (to == std::string_view::npos)
            to = name.size();
        const std::string_view part = name.substr(from, to - from);
        if (part == "..")
            refuse(shown + ": \"..\" is refused");
        if (!part.empty() && part != ".")
            out /= std::string(part);
        from = to + 1;
    }
    if (out.empty())
        refuse(shown + ": an entry without a name");
    return out;
}

void makeDirs(const fs::path& stage, const fs::path& rel) {
    fs::path at = stage;
    for (const fs::path& part : rel) {
        at /= part;
        if (::mkdir(at.c_str(), 0777) != 0 && errno != EEXIST)
            refuse(sysError(at.string()));
        struct stat st {};
        if (::lstat(at.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            refuse(rel.generic_string() + ": a file and a folder of the same name");
    }
}

struct Counts {
    std::uint64_t entries = 0;
    std::uint64_t total = 0;
};

void checkRatio(archive* a, const Counts& c) {
    if (c.total > kMaxTotal)
        refuse("the archive unpacks to more than 64 GiB");
    const std::uint64_t read = std::uint64_t(archive_filter_bytes(a, -1));
    if (c.total > kRatioFrom && c.total > kMaxRatio * (read + 1))
        refuse("the archive unpacks to more than 200 times its size");
}

void extractData(archive* a, int fd, const std::string& shown, Counts& c) {
    const void* buf = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    std::uint64_t at = 0;
    for (;;) {
        const int r = archive_read_data_block(a, &buf, &size, &offset);
        if (r == ARCHIVE_EOF)
            return;
        if (r != ARCHIVE_OK)
            refuse(shown + ": " + archive_error_string(a));
        // Sparse gaps are written as data, so that the count is honest.
        if (std::uint64_t(offset) < at)
            refuse(shown + ": damaged");
        std::uint64_t gap = std::uint64_t(offset) - at;
        c.total += gap + size;
        checkRatio(a, c);
        static const std::vector<char> zeros(kBlock, 0);
        while (gap > 0) {
            const size_t n = size_t(std::min<std::uint64_t>(gap, zeros.size()));
            if (::write(fd, zeros.data(), n) != ssize_t(n))
                refuse(sysError(shown));
            gap -= n;
        }
        const char* p = static_cast<const char*>(buf);
        size_t left = size;
        while (left > 0) {
            const ssize_t n = ::write(fd, p, left);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                refuse(sysError(shown));
            }
            p += n;
            left -= size_t(n);
        }
        at = std::uint64_t(offset) + size;
    }
}

void unpackInto(const fs::path& archivePath, const fs::path& stage) {
    archive* a = archive_read_new();
    archive_read_support_format_zip_seekable(a);
    // Our archives carry UTF-8 names, also those made before the flag was set.
    archive_read_set_options(a, "zip:hdrcharset=UTF-8");
    archive_read_support_filter_none(a);
    struct Closer {
        archive* a;
        ~Closer() { archive_read_free(a); }
    } closer{a};
    if (archive_read_open_filename(a, archivePath.c_str(), kBlock) != ARCHIVE_OK)
        refuse(archivePath.string() + ": " + archive_error_string(a));
    Counts c;
    for (;;) {
        archive_entry* e = nullptr;
        const int r = archive_read_next_header(a, &e);
        if (r == ARCHIVE_EOF)
            break;
        if (r != ARCHIVE_OK)
            refuse(archivePath.string() + ": " + archive_error_string(a));
        if (++c.entries > kMaxEntries)
            refuse("the archive holds too many entries");
        const char* stored = archive_entry_pathname_utf8(e);
        if (!stored)
            stored = archive_entry_pathname(e);
        const fs::path rel = safeName(stored);
        const std::string shown = rel.generic_string();
        if (archive_entry_hardlink(e) || archive_entry_symlink(e))
            refuse(shown + ": links are refused");
        const mode_t type = archive_entry_filetype(e);
        if (type == AE_IFDIR) {
            makeDirs(stage, rel);
            continue;
        }
        if (type != AE_IFREG)
            refuse(shown + ": only files and folders are extracted");
        if (archive_entry_size_is_set(e) && std::uint64_t(archive_entry_size(e)) > kMaxTotal)
            refuse(shown + ": larger than 64 GiB");
        if (rel.has_parent_path())
            makeDirs(stage, rel.parent_path());
        const fs::path out = stage / rel;
        const int fd =
            ::open(out.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0)
            refuse(errno == EEXIST ? shown + ": stored twice" : sysError(shown));
        try {
            extractData(a, fd, shown, c);
        } catch (...) {
            ::close(fd);
            throw;
        }
        if (::close(fd) != 0)
            refuse(sysError(shown));
    }
}

// Refuses anything in the target that would make the move go astray: a link
// or a file where a folder of the archive goes, a folder where a file goes.
void checkTarget(const fs::path& from, const fs::path& to) {
    for (const fs::directory_entry& e : fs::directory_iterator(from)) {
        const fs::path dest = to / e.path().filename();
        struct stat st {};
        if (::lstat(dest.c_str(), &st) != 0)
            continue;
        if (e.is_directory()) {
            if (!S_ISDIR(st.st_mode))
                refuse(dest.string() + ": in the way of a folder of the archive");
            checkTarget(e.path(), dest);
        } else if (S_ISDIR(st.st_mode)) {
            refuse(dest.string() + ": a folder in the way of a file of the archive");
        }
    }
}

// Renaming replaces each file in one step; a link at a file's name is
// replaced, never followed.
void moveInto(const fs::path& from, const fs::path& to) {
    for (const fs::directory_entry& e : fs::directory_iterator(from)) {
        const fs::path dest = to / e.path().filename();
        std::error_code ec;
        if (e.is_directory() && fs::is_directory(fs::symlink_status(dest, ec)))
            moveInto(e.path(), dest);
        else
            fs::rename(e.path(), dest);
    }
}

void extract(const fs::path& archivePath, const fs::path& folder) {
    std::error_code ec;
    if (!fs::is_regular_file(archivePath, ec))
        refuse(archivePath.string() + ": no such archive");
    fs::create_directories(folder, ec);
    if (!fs::is_directory(folder, ec))
        refuse(folder.string() + ": not a folder");
    std::string templ = (fs::canonical(folder) / ".parcel-XXXXXX").string();
    if (!::mkdtemp(templ.data()))
        refuse(sysError(folder.string()));
    const fs::path stage = templ;
    try {
        unpackInto(archivePath, stage);
        checkTarget(stage, fs::canonical(folder));
        moveInto(stage, fs::canonical(folder));
    } catch (const fs::filesystem_error& e) {
        fs::remove_all(stage, ec);
        refuse(e.what());
    } catch (...) {
        fs::remove_all(stage, ec);
        throw;
    }
    fs::remove_all(stage, ec);
}

} // namespace

int main(int argc, char** argv) {
    // Names are converted through the locale's character set: the user's, or
    // UTF-8 where the user's is plain ASCII.
    std::setlocale(LC_ALL, "");
    if (std::string_view(nl_langinfo(CODESET)) != "UTF-8")
        std::setlocale(LC_CTYPE, "C.UTF-8");
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    try {
        if (args.size() == 3 && args[0] == "-a") {
            pack(argv[2], argv[3]);
            return 0;
        }
        if (args.size() == 4 && args[0] == "-e" && args[1] == "-p") {
            extract(argv[3], argv[4]);
            return 0;
        }
    } catch (const Refusal& r) {
        std::fprintf(stderr, "parcel: %s\n", r.why.c_str());
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "parcel: %s\n", e.what());
        return 1;
    }
    std::fputs("Usage: parcel -a ARCHIVE FOLDER | parcel -e -p ARCHIVE FOLDER\n", stderr);
    return 2;
}
