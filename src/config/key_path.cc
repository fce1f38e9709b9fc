/*
 * Composes a registry key path from a scope, a location, a path kind and up to four names. One
 * template, compose, serves narrow and wide text: it resolves the arguments against the key,
 * appends the root of the location, then walks a string of item letters picked by the path kind.
 * It writes through a buffer whose append tells whether the text fitted, so the same steps give
 * either a bounded path, refused when too long, or a growing one used as the fallback. The
 * templates are defined here, so other sources link against the instantiations at the end.
 */
#include "config/key_path.h"

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/pi_counted_wstr.h"
#include "platform/pi_fixed_string.h"

namespace hlx::config {

namespace {

// A text constant of the path, written once as ASCII and widened at compile time.
template <class Char, size_t N>
struct Literal {
    // N counts the terminator, which is not stored: a single backslash has N = 2 and takes one
    // unit.
    Char units[N - 1];
    constexpr explicit Literal(const char (&text)[N]) : units{} {
        for (size_t i = 0; i + 1 < N; ++i) units[i] = static_cast<Char>(text[i]);
    }
    // The view points into the literal itself, so the literal must outlive it; the constants below
    // are static for that reason.
    constexpr std::basic_string_view<Char> view() const { return {units, N - 1}; }
};

// Lets a caller name Char alone and have N deduced from the text.
template <class Char, size_t N>
constexpr Literal<Char, N> lit(const char (&text)[N]) {
    return Literal<Char, N>(text);
}

// The buffers that a path is composed in. Each append gives false, and leaves the text as it was,
// when the text does not fit.
template <class Char>
struct BoundedBuffer;
template <>
struct BoundedBuffer<char> {
    PiFixedString text{kKeyPathUnits};
    bool append(std::string_view part) { return text.append(part); }
    PiString result() const { return PiString(text.text(), text.length()); }
};
template <>
struct BoundedBuffer<char16_t> {
    // This buffer is sized and measured in bytes, hence the factor 2 here and the division in
    // result(): 10 characters have a length of 20.
    PiCountedWStr text{kKeyPathUnits * 2};
    bool append(std::u16string_view part) { return text.append(part); }
    PiWString result() const { return PiWString(text.text(), text.length() / 2); }
};

// Its append cannot report a misfit, so compose runs through to the last item.
template <class Char>
struct GrowingBuffer {
    TextOf<Char> text;
    bool append(std::basic_string_view<Char> part) {
        text.append(part);
        return true;
    }
    TextOf<Char> result() const { return text; }
};

// The names that follow the root, by path kind 0 to 15: S sub-key, K key, Y system, E environment,
// T the environment-level policy tag, G "\Global System Information". Other kinds add nothing.
constexpr std::string_view kPathKindItems[] = {"",    "S",    "K",     "KS",     "ET", "ETS", "ETK", "ETKS",
                                               "ETY", "ETYS", "ETYKT", "ETYKTS", "GY", "GYS", "GYK", "GYKS"};

// A string view must not be built from a null pointer, so null becomes an empty view.
template <class Char>
std::basic_string_view<Char> viewOf(const Char* text) {
    return text != nullptr ? std::basic_string_view<Char>(text) : std::basic_string_view<Char>();
}

template <class Char>
std::basic_string_view<Char> viewOf(const TextOf<Char>& text) {
    return {text.data(), text.size()};
}

// The argument when it is given and not empty, else the key's own name (possibly empty).
template <class Char>
std::basic_string_view<Char> chooseName(const PiConfigKey& key, KeyName which, const Char* argument) {
    if (argument != nullptr && argument[0] != Char(0)) return viewOf(argument);
    return viewOf<Char>(key.name<Char>(which));
}

template <class Char, class Buffer>
bool appendRoot(Buffer& buffer, const PiConfigKey& key, int32_t scope, int32_t location,
                int32_t persistence) {
    static constexpr auto kUserTree = lit<Char>("Software\\VYR\\Velmora Quenda\\CurrentVersion");
    static constexpr auto kMachineTree = lit<Char>("Software\\VYR\\Velmora\\CurrentVersion");
    static constexpr auto kCommon = lit<Char>("\\Common");
    static constexpr auto kVolatile = lit<Char>("\\Volatile");
    static constexpr auto kPolicies = lit<Char>("Software\\Policies\\VYR\\Velmora Quenda\\");
    static constexpr auto kSuggestions = lit<Char>("Suggestions");
    static constexpr auto kMandates = lit<Char>("Mandates");
    static constexpr auto kRestrictions = lit<Char>("Restrictions");
    static constexpr auto kBackslash = lit<Char>("\\");

    // Another user's tree lies below the user hive name.
    auto hivePrefix = [&] {
        return buffer.append(viewOf<Char>(key.name<Char>(KeyName::kUserHive))) &&
               buffer.append(kBackslash.view());
    };
    // The persistence matters only for the configured location; the hive name matters there and
    // for the three registry policy trees.
    switch (location) {
        case kLocationConfigured: {
            bool ok = true;
            switch (scope) {
                case kScopeCurrentUser:
                    ok = buffer.append(kUserTree.view());
                    break;
                case kScopeAllUsers:
                    ok = buffer.append(kMachineTree.view());
                    break;
                case kScopeAllUsersWritable:
                    ok = buffer.append(kMachineTree.view()) && buffer.append(kCommon.view());
                    break;
                // Takes the user hive scope and also any value not listed above.
                default:
                    ok = hivePrefix() && buffer.append(kUserTree.view());
                    break;
            }
            // "\Volatile" comes last, so the volatile form of the writable all-users tree is
            // "Software\VYR\Velmora\CurrentVersion\Common\Volatile".
            return ok && (persistence != kPersistenceVolatile || buffer.append(kVolatile.view()));
        }
        case kLocationSuggestions:
        case kLocationMandates:
        case kLocationRestrictions: {
            const auto& tree = location == kLocationSuggestions ? kSuggestions.view()
                               : location == kLocationMandates  ? kMandates.view()
                                                                : kRestrictions.view();
            // The scopes other than the user hive share one policy text; for them the registry
            // root alone tells the user's policies from the machine's.
            return (scope != kScopeUserHive || hivePrefix()) && buffer.append(kPolicies.view()) &&
                   buffer.append(tree);
        }
        // The environment-level roots are bare names, without a product tree or hive name,
        // whatever the scope.
        case kLocationEnvSuggestions:
            return buffer.append(kSuggestions.view());
        case kLocationEnvMandates:
            return buffer.append(kMandates.view());
        default:
            return true;
    }
}

template <class Char, class Buffer>
bool compose(Buffer& buffer, const PiConfigKey& key, const KeyPathArgs<Char>& args) {
    static constexpr auto kBackslash = lit<Char>("\\");
    static constexpr auto kUnnamed = lit<Char>("UNNAMED");
    static constexpr auto kEnvironments = lit<Char>("\\Environments\\");
    static constexpr auto kGlobal = lit<Char>("\\Global System Information");
    static constexpr auto kSuggestionsTag = lit<Char>("\\Suggestions");
    static constexpr auto kMandatesTag = lit<Char>("\\Mandates");

    // Resolving must come first: the "own" path kind is 16, just outside the table of 16 entries,
    // and would drop all the names.
    const int32_t scope = key.resolveScope(args.scope);
    const int32_t pathKind = key.resolvePathKind(args.pathKind);
    const int32_t persistence = key.resolvePersistence(args.persistence);
    if (!appendRoot<Char>(buffer, key, scope, args.location, persistence)) return false;
    // A kind outside 0 to 15 leaves the root alone as the path, which counts as success.
    if (pathKind < 0 || static_cast<size_t>(pathKind) >= std::size(kPathKindItems)) return true;

    auto appendName = [&](KeyName which, const Char* argument) {
        const std::basic_string_view<Char> name = chooseName(key, which, argument);
        return buffer.append(kBackslash.view()) && buffer.append(name.empty() ? kUnnamed.view() : name);
    };
    // For example kind 7, "ETKS", at the configured location with environment PROD, key App and
    // sub-key Cfg adds "\Environments\PROD", nothing for T, then "\App" and "\Cfg".
    for (char item : kPathKindItems[pathKind]) {
        bool ok = true;
        switch (item) {
            case 'S':
                ok = appendName(KeyName::kSubKey, args.subKeyName);
                break;
            case 'K':
                ok = appendName(KeyName::kKey, args.keyName);
                break;
            case 'Y':
                ok = appendName(KeyName::kSystem, args.systemName);
                break;
            case 'E': {
                // No "UNNAMED" here: an empty environment leaves the path ending in "\Environments\".
                std::basic_string_view<Char> environment =
                    chooseName(key, KeyName::kEnvironment, args.environmentName);
                // The active environment is the third choice, after the argument and the key's own
                // environment name.
                if (environment.empty())
                    environment = viewOf<Char>(key.name<Char>(KeyName::kActiveEnvironment));
                ok = buffer.append(kEnvironments.view()) && buffer.append(environment);
                break;
            }
            case 'T':
                // Kinds 10 and 11 hold this item twice, so at an environment-level location the
                // tag follows both the environment and the key name.
                if (args.location == kLocationEnvSuggestions) ok = buffer.append(kSuggestionsTag.view());
                if (args.location == kLocationEnvMandates) ok = buffer.append(kMandatesTag.view());
                break;
            case 'G':
                ok = buffer.append(kGlobal.view());
                break;
            default:
                break;
        }
        // Stop at the first misfit: a later, shorter item might still fit and give a path with a
        // level missing, which would address another key.
        if (!ok) return false;
    }
    return true;
}

}  // namespace

template <class Char>
std::optional<TextOf<Char>> boundedKeyPath(const PiConfigKey& key, const KeyPathArgs<Char>& args) {
    BoundedBuffer<Char> buffer;
    // After a misfit the buffer still holds the items that did fit, so it is dropped and not
    // returned.
    if (!compose(buffer, key, args)) return std::nullopt;
    return buffer.result();
}

template <class Char>
TextOf<Char> wholeKeyPath(const PiConfigKey& key, const KeyPathArgs<Char>& args) {
    if (std::optional<TextOf<Char>> bounded = boundedKeyPath(key, args)) return std::move(*bounded);
    GrowingBuffer<Char> buffer;
    // Starts again from the root, since the bounded attempt kept nothing; the result needs no
    // check because this buffer takes any length.
    compose(buffer, key, args);
    return buffer.result();
}

// The scope must be resolved already: the "own" marker 4 would fall through to HKEY_USERS.
template <class Char>
TextOf<Char> rootKeyName(int32_t resolvedScope) {
    static constexpr auto kMachine = lit<Char>("HKEY_LOCAL_MACHINE\\");
    static constexpr auto kUser = lit<Char>("HKEY_CURRENT_USER\\");
    static constexpr auto kUsers = lit<Char>("HKEY_USERS\\");
    const auto& name = resolvedScope == kScopeAllUsers || resolvedScope == kScopeAllUsersWritable
                           ? kMachine.view()
                       : resolvedScope == kScopeCurrentUser ? kUser.view()
                                                            : kUsers.view();
    return TextOf<Char>(name.data(), name.size());
}

// Both widths are instantiated here; another character type would need its own lines, or its
// callers would not link.
template std::optional<PiString> boundedKeyPath<char>(const PiConfigKey&, const KeyPathArgs<char>&);
template std::optional<PiWString> boundedKeyPath<char16_t>(const PiConfigKey&, const KeyPathArgs<char16_t>&);
template PiString wholeKeyPath<char>(const PiConfigKey&, const KeyPathArgs<char>&);
template PiWString wholeKeyPath<char16_t>(const PiConfigKey&, const KeyPathArgs<char16_t>&);
template PiString rootKeyName<char>(int32_t);
template PiWString rootKeyName<char16_t>(int32_t);

}  // namespace hlx::config
