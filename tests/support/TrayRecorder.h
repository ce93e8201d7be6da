/*
 * Appends each image, hint and balloon to a list of its own, so repeats stay visible and order is
 * kept within a kind but not between kinds.
 */
#pragma once
// A tray-status service for tests: records images, hints and balloons. Installs itself for its
// lifetime.
#include "platform/TrayStatus.h"

#include <string>
#include <vector>

class TrayRecorder final : public TrayStatusService {
public:
    struct Balloon {
        std::string title;
        std::string text;
    };

    TrayRecorder() : previous_(setTrayStatusService(this)) {}
    // Recorders that overlap must end in reverse order of creation, or the last one to go
    // reinstalls one that is already destroyed.
    ~TrayRecorder() override { setTrayStatusService(previous_); }
    TrayRecorder(const TrayRecorder&) = delete;
    TrayRecorder& operator=(const TrayRecorder&) = delete;

    void setTrayImage(int index) override { images.push_back(index); }
    void setTrayHint(const std::string& hint) override { hints.push_back(hint); }
    void showTrayBalloon(const std::string& title, const std::string& text) override {
        balloons.push_back({title, text});
    }

    std::vector<int> images;
    std::vector<std::string> hints;
    std::vector<Balloon> balloons;

private:
    TrayStatusService* previous_;
};
