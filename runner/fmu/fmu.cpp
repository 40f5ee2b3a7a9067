#include "runner/fmu/fmu.h"

namespace {

// The binding of the description's fmiVersion, which its reader checked.
LoadedFmu::Binding bindingOf(const std::filesystem::path& directory, const ModelDescription& description) {
    return LoadedFmu::Binding(std::in_place_type<fmi2::Library>, directory, description);
}

}  // namespace

WantedEntries entriesARunReads() {
    return {"modelDescription.xml", std::string("binaries/") + fmi2::platformFolder() + "/", "resources/"};
}

LoadedFmu::LoadedFmu(const std::string& path, const UnpackLimits& limits)
    : archive_(path, entriesARunReads(), limits),
      description_(readModelDescription(archive_.directory() / "modelDescription.xml")),
      binding_(bindingOf(archive_.directory(), description_)) {}
