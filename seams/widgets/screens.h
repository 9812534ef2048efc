#pragma once
// Opens the modal screens by their names. Tests script what happens inside a
// screen (fill fields, press buttons) or replace it, before the opener goes on.
//
// A screen declares what it takes and what it gives back as a kind:
//
//     struct FindData {
//         static QString name() { return QStringLiteral("FINDDATA"); }
//         struct Args { std::optional<qint64> current; };
//         struct Result { qint64 recno = 0; };
//     };
//
// `open<Kind>(args)` runs it and returns its Result, or nullopt when it was
// left without one (cancelled). A kind whose Result is an empty struct gives it
// whenever the screen is accepted. Opening by name alone uses default Args.

#include "seams/interfaces/screenkind.h"

#include <QDialog>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <typeinfo>

namespace seams {

// What a screen hands back as it closes. Every shell screen carries one; the
// Screens service reads it once the screen has been accepted.
class Giving {
public:
    virtual ~Giving() = default;
    const std::any& given() const { return given_; }

protected:
    std::any given_;
};

class Screens {
public:
    using Script = std::function<void(QDialog& screen)>;
    template <class Kind>
    using FactoryFor = std::function<std::unique_ptr<QDialog>(const typename Kind::Args&)>;
    template <class Kind>
    using StubFor = std::function<std::optional<typename Kind::Result>(const typename Kind::Args&)>;

    template <class Kind> void add(FactoryFor<Kind> factory) {
        using Args = typename Kind::Args;
        addErased(Kind::name(), typeid(Kind), [factory = std::move(factory)](const std::any& args) {
            return factory(args.has_value() ? std::any_cast<const Args&>(args) : Args{});
        });
    }
    // A screen known by its name only: it takes nothing and gives nothing.
    void add(const QString& name, std::function<std::unique_ptr<QDialog>()> factory);
    bool has(const QString& name) const { return entries_.contains(name); }
    QStringList names() const { return entries_.keys(); }

    // Creates the screen, runs it modally and returns what it gave back.
    template <class Kind>
    std::optional<typename Kind::Result> open(const typename Kind::Args& args = {}) {
        using Result = typename Kind::Result;
        const std::any r = openErased(Kind::name(), &typeid(Kind), std::any(args));
        if (!r.has_value())
            return std::nullopt;
        if (const auto* result = std::any_cast<Result>(&r))
            return *result;
        if constexpr (std::is_empty_v<Result>) {
            if (r.type() == typeid(Accepted))
                return Result{};
        }
        wrongResult(Kind::name());
        return std::nullopt;
    }
    // By name, with the screen's default arguments (or the given ones, of its
    // kind's Args). True when the screen closed with its result.
    bool open(const QString& name, const std::any& args = {});

    // Test seams. A script runs inside the real screen once it is shown; a
    // screen that the script leaves open is reported and closed. A stub takes
    // the screen's place and gives its result (nullopt: cancelled); a stub by
    // name gives nothing, or, returning true, what an accepted result-less
    // screen gives. In strict mode a screen with neither is reported and not
    // opened (it would wait for a user who is not there).
    void scriptNext(const QString& name, Script script);
    template <class Kind> void scriptNext(Script script) {
        scriptNext(Kind::name(), std::move(script));
    }
    template <class Kind> void stubNext(StubFor<Kind> stub) {
        using Args = typename Kind::Args;
        stubErased(Kind::name(), [stub = std::move(stub)](const std::any& args) -> std::any {
            auto r = stub(args.has_value() ? std::any_cast<const Args&>(args) : Args{});
            return r ? std::any(std::move(*r)) : std::any();
        });
    }
    void stubNext(const QString& name, std::function<bool()> stub);
    void setStrict(std::function<void(const QString& problem)> report);
    const QStringList& opened() const { return opened_; }

private:
    struct Accepted {};
    using Erased = std::function<std::unique_ptr<QDialog>(const std::any& args)>;
    using ErasedStub = std::function<std::any(const std::any& args)>;
    struct Entry {
        const std::type_info* kind = nullptr; // null: known by name only
        Erased make;
    };

    void addErased(const QString& name, const std::type_info& kind, Erased make);
    void stubErased(const QString& name, ErasedStub stub);
    // The given result, Accepted for an accepted screen that gave none, or
    // nothing when it was left without a result.
    std::any openErased(const QString& name, const std::type_info* kind, const std::any& args);
    [[noreturn]] void wrongResult(const QString& name);

    QHash<QString, Entry> entries_;
    QHash<QString, QList<Script>> scripts_;
    QHash<QString, QList<ErasedStub>> stubs_;
    QStringList opened_;
    std::function<void(const QString&)> report_;
};

} // namespace seams
