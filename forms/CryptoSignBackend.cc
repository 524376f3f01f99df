/*
 * Builds located failure reports and chooses the signature backend of the process. createActive
 * takes the type from getActive and passes it to create, which makes a new object for NSS and
 * gives null for GPG. The preference is a static member that can change at any time, while the
 * environment's answer is fixed once read.
 */
#include "forms/CryptoSignBackend.h"

#include <cstdlib>

#include "forms/NSSCryptoSignBackend.h"

namespace CryptoSign {

SigningErrorMessage signingErrorAt(SigningFailureKind kind, const char *function, int line, std::optional<long> detail)
{
    SigningErrorMessage failure;
    failure.type = kind;
    failure.message.text = std::string(function) + ":" + std::to_string(line);
    if (detail) {
        failure.message.text += ":" + std::to_string(*detail);
    }
    failure.message.textKind = 0;
    return failure;
}

VerificationInterface::~VerificationInterface() = default;

SigningInterface::~SigningInterface() = default;

Backend::~Backend() = default;

std::optional<Backend::Type> Factory::preferredBackend;

void Factory::setPreferredBackend(Backend::Type backend)
{
    preferredBackend = backend;
}

std::optional<Backend::Type> Factory::typeFromString(std::string_view string)
{
    if (string == "NSS") {
        return Backend::Type::NSS;
    }
    if (string == "GPG") {
        return Backend::Type::GPG;
    }
    return std::nullopt;
}

std::optional<Backend::Type> Factory::getActive()
{
    // The preference is tested on every call, ahead of the statics, so the environment is first
    // read by a call that finds no preference set.
    if (preferredBackend) {
        return preferredBackend;
    }
    // Read once: a process keeps the backend it started with, whatever changes the environment later.
    static const std::optional<Backend::Type> fromEnvironment = [] {
        const char *value = std::getenv("CORVANE_SIGNATURE_BACKEND");
        // getenv gives null for an unset variable, and a string_view must not be built from null.
        return typeFromString(value ? value : "");
    }();
    if (fromEnvironment) {
        return fromEnvironment;
    }
    static const std::optional<Backend::Type> builtinDefault = typeFromString("NSS");
    return builtinDefault;
}

std::vector<Backend::Type> Factory::getAvailable()
{
    static const std::vector<Backend::Type> available{Backend::Type::NSS};
    return available;
}

std::unique_ptr<Backend> Factory::createActive()
{
    const std::optional<Backend::Type> active = getActive();
    if (!active) {
        return nullptr;
    }
    return create(*active);
}

std::unique_ptr<Backend> Factory::create(Backend::Type backend)
{
    switch (backend) {
    case Backend::Type::NSS:
        return std::make_unique<NSSCryptoSignBackend>();
    case Backend::Type::GPG:
        // An active GPG choice ends in null here; it does not fall back to NSS.
        break;
    }
    return nullptr;
}

} // namespace CryptoSign
