#pragma once
// The files service with one fault on a script. Every step that changes the disk (a
// replacement, a move, a sync, a removal, a write) is recorded in order; one of them can fail
// before it does anything, fail after it has done its work (a folder's sync after the rename,
// a sync whose data did reach the file), or be where the program dies: that step and every later
// one change nothing and fail, as if the process had been killed there. What a test then finds
// on the disk is what a kill at that moment leaves.
#include "platform/Files.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

class FaultyFiles final : public PosixFiles {
public:
    enum class Fault {
        Refuse,    // the step fails and changes nothing
        FailAfter, // the step is done, then reports a failure
        Die,       // the program dies before the step: no step from here on is done
    };

    // The step numbered `step` (0-based, in the order of `steps`) meets `fault`.
    void faultAt(std::size_t step, Fault fault) {
        faultStep_ = step;
        fault_ = fault;
    }
    // The first step named `name` (as `steps` names it) meets `fault`.
    void faultAt(const std::string& name, Fault fault) {
        faultName_ = name;
        fault_ = fault;
    }

    bool replaceFile(const std::filesystem::path& path, std::string_view bytes, mode_t mode,
                     std::string& error, Replacing how) override {
        return step("replace", path, error,
                    [&] { return PosixFiles::replaceFile(path, bytes, mode, error, how); });
    }
    bool moveRegular(const std::filesystem::path& source, const std::filesystem::path& target,
                     std::string& error) override {
        return step("move", source, error,
                    [&] { return PosixFiles::moveRegular(source, target, error); });
    }
    bool syncFile(const std::filesystem::path& path, std::string& error) override {
        return step("sync", path, error, [&] { return PosixFiles::syncFile(path, error); });
    }
    bool removeRegular(const std::filesystem::path& path, std::string& error) override {
        return step("remove", path, error, [&] { return PosixFiles::removeRegular(path, error); });
    }
    bool removePlanted(const std::filesystem::path& path, std::string& error) override {
        return step("remove planted", path, error,
                    [&] { return PosixFiles::removePlanted(path, error); });
    }
    bool writeFile(const std::filesystem::path& path, const std::string& bytes,
                   std::string& error) override {
        return step("write", path, error,
                    [&] { return PosixFiles::writeFile(path, bytes, error); });
    }
    bool appendFile(const std::filesystem::path& path, const std::string& bytes,
                    std::string& error) override {
        return step("append", path, error,
                    [&] { return PosixFiles::appendFile(path, bytes, error); });
    }

    // "replace miravo.ini", "move clientAuthData.xml.pending", ... in the order asked.
    std::vector<std::string> steps;

private:
    bool step(const char* what, const std::filesystem::path& path, std::string& error,
              const std::function<bool()>& act) {
        const std::size_t number = steps.size();
        steps.push_back(std::string(what) + " " + path.filename().string());
        if (!faultName_.empty() && steps.back() == faultName_) {
            faultStep_ = number;
            faultName_.clear();
        }
        if (number == faultStep_ && fault_ == Fault::Die) {
            dead_ = true;
        }
        if (dead_) {
            error = "killed";
            return false;
        }
        if (number != faultStep_) {
            return act();
        }
        if (fault_ == Fault::FailAfter) {
            act();
        }
        error = "cannot " + std::string(what) + " " + path.string() + ": Input/output error";
        return false;
    }

    std::size_t faultStep_ = std::numeric_limits<std::size_t>::max();
    std::string faultName_;
    Fault fault_ = Fault::Refuse;
    bool dead_ = false;
};
