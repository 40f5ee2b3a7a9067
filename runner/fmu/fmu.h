// The FMU as the runner opens it, once for any number of runs: what a run
// reads of its archive unpacked into a temporary directory,
// modelDescription.xml read, and the binding of its FMI version loaded
// (binding.h); all of it goes when the object does.
#ifndef BRIMGATE_RUNNER_FMU_FMU_H
#define BRIMGATE_RUNNER_FMU_FMU_H

#include <string>
#include <utility>
#include <variant>

#include "runner/fmu/archive.h"
#include "runner/fmu/fmi2_binding.h"
#include "runner/fmu/fmi3_binding.h"
#include "runner/fmu/model_description.h"

// What a run reads of an FMU: modelDescription.xml, this platform's binaries
// by the name of each FMI version, and the resources; sources/,
// documentation/ and other platforms' binaries are never unpacked.
WantedEntries entriesARunReads();

// Runs on several threads may share it (it is not changed after
// construction), as far as the FMU allows several instances.
class LoadedFmu {
public:
    // One Library per FMI version the runner drives.
    using Binding = std::variant<fmi2::Library, fmi3::Library>;

    // RunError for a missing or broken archive, description or library, or
    // an archive past the limits.
    explicit LoadedFmu(const std::string& path, const UnpackLimits& limits = {});

    const ModelDescription& description() const { return description_; }
    const Binding& binding() const { return binding_; }

    // use(library), with the Library of the FMU's version: the one place
    // where the version chooses, and below it everything is a template over
    // the binding. Library::Instance is the instance type to make of it.
    template <class Use>
    decltype(auto) withBinding(Use&& use) const {
        return std::visit(std::forward<Use>(use), binding_);
    }

private:
    ExtractedArchive archive_;
    ModelDescription description_;
    Binding binding_;
};

#endif
