/*
 * Unpacks an FMU's archive, reads its description and loads the library of its FMI version. Each
 * member is built from the ones before it, so the declaration order in the class has to stay
 * archive, description, binding. Destruction runs the other way, so the library goes before the
 * directory it came from.
 */
#include "runner/fmu/fmu.h"

namespace {

// The binding of the description's fmiVersion, which its reader checked.
LoadedFmu::Binding bindingOf(const std::filesystem::path& directory, const ModelDescription& description) {
    if (description.version == FmiVersion::Fmi3)
        return LoadedFmu::Binding(std::in_place_type<fmi3::Library>, directory, description);
    return LoadedFmu::Binding(std::in_place_type<fmi2::Library>, directory, description);
}

}  // namespace

WantedEntries entriesARunReads() {
    WantedEntries wanted{"modelDescription.xml", std::string("binaries/") + fmi2::platformFolder() + "/"};
    // Where both versions name the same folder, it is listed once.
    if (std::string(fmi3::platformFolder()) != fmi2::platformFolder())
        wanted.push_back(std::string("binaries/") + fmi3::platformFolder() + "/");
    wanted.push_back("resources/");
    return wanted;
}

LoadedFmu::LoadedFmu(const std::string& path, const UnpackLimits& limits)
    : archive_(path, entriesARunReads(), limits),
      description_(readModelDescription(archive_.directory() / "modelDescription.xml")),
      binding_(bindingOf(archive_.directory(), description_)) {}
