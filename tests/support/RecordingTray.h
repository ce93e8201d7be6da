#pragma once
// A tray-status service for tests: records images, hints and balloons. Installs itself for its
// lifetime.
#include "platform/TrayStatus.h"

#include <string>
#include <vector>

class RecordingTray final : public TrayStatusService {
public:
    struct Balloon {
        std::string title;
        std::string text;
    };

    RecordingTray() : previous_(setTrayStatusService(this)) {}
    ~RecordingTray() override { setTrayStatusService(previous_); }
    RecordingTray(const RecordingTray&) = delete;
    RecordingTray& operator=(const RecordingTray&) = delete;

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
