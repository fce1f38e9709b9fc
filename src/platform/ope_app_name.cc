/*
 * Holds the application name as one heap string per object, so copies share nothing.
 */
#include "platform/ope_app_name.h"

namespace {

PiString* copyName(const PiString& name) {
    auto* copy = new PiString(name.c_str(), name.size());
    copy->codePage = name.codePage;
    return copy;
}

}  // namespace

OpeAppName::OpeAppName() : name_(new PiString(hlx::platform::kDefaultOpeApplication)) {}

OpeAppName::OpeAppName(const PiString& name) : name_(copyName(name)) {}

OpeAppName::OpeAppName(const OpeAppName& other) : name_(copyName(*other.name_)) {}

OpeAppName& OpeAppName::operator=(const OpeAppName& other) {
    if (this != &other) {
        // Copied before the old name is deleted, so an allocation that throws leaves the object as
        // it was.
        PiString* copy = copyName(*other.name_);
        delete name_;
        name_ = copy;
    }
    return *this;
}

OpeAppName::~OpeAppName() { delete name_; }
