// cosim_test_util.h — projects with FMUs for the FMU host's tests: the test FMUs packed by the
// build, copied into a project's "Plugins" with a wiring file, and unpacked FMUs written by hand.
#pragma once

#include "app_process.h"

#include <filesystem>
#include <string>

namespace cosimtest {

namespace fs = std::filesystem;

inline const std::string kInfoHead = "#INFOFILE1.1 - Do not remove this line!\n";

// The wiring file head of a generic plug-in named name.
inline std::string pluginfo(const std::string &name, const std::string &keys)
{
    return kInfoHead + "FileIdent = Velmotra-PlugInfo 1\nModelclass = Generic\nFMU.Name = " + name + "\n" + keys;
}

// The archive of the test FMU `fmu` (gain2, counter1, osmp2) as Plugins/<name>.fmu with its wiring.
inline void installFmu(const fs::path &project, const std::string &name, const std::string &fmu,
                       const std::string &wiring)
{
    fs::create_directories(project / "Plugins");
    fs::copy_file(fs::path(VQ_TEST_FMU_DIR) / (fmu + ".fmu"), project / "Plugins" / (name + ".fmu"),
                  fs::copy_options::overwrite_existing);
    apptest::writeFile(project / "Plugins" / (name + ".pluginfo"), wiring);
}

// An FMU already unpacked: an archive placeholder, then the description and an empty library
// (written after the archive, so nothing is unpacked over them).
inline void unpackedFmu(const fs::path &project, const std::string &name, const std::string &xml,
                        const std::string &wiring, const std::string &identifier = "gain2")
{
    fs::path plugins = project / "Plugins";
    apptest::writeFile(plugins / (name + ".fmu"), "");
    apptest::writeFile(plugins / name / "modelDescription.xml", xml);
    apptest::writeFile(plugins / name / "binaries/linux64" / (identifier + ".so"), "");
    apptest::writeFile(plugins / (name + ".pluginfo"), wiring);
}

// A model description of FMI 2.0 with these ScalarVariables.
inline std::string description2(const std::string &variables, const std::string &version = "2.0",
                                const std::string &cosim = "<CoSimulation modelIdentifier=\"gain2\"/>")
{
    return "<?xml version=\"1.0\"?>\n<fmiModelDescription fmiVersion=\"" + version + "\" guid=\"{g}\">\n" + cosim +
           "\n<ModelVariables>\n" + variables + "</ModelVariables>\n</fmiModelDescription>\n";
}

} // namespace cosimtest
