#pragma once
// A tray that records every image, hint and balloon; installs itself as the tray-status service
// for its lifetime. `onHint` lets a test act at the moment a hint is set.
#include "platform/TrayStatus.h"

#include <functional>
#include <string>
#include <vector>

class RecordingTray final : public TrayStatusService {
public:
    RecordingTray() : previous_(setTrayStatusService(this)) {}
    ~RecordingTray() override { setTrayStatusService(previous_); }
    RecordingTray(const RecordingTray&) = delete;
    RecordingTray& operator=(const RecordingTray&) = delete;

    void setTrayImage(int index) override { images.push_back(index); }
    void setTrayHint(const std::string& hint) override {
        hints.push_back(hint);
        if (onHint) {
            onHint(hint);
        }
    }
    void showTrayBalloon(const std::string& title, const std::string& text) override {
        balloons.push_back(title + "|" + text);
    }

    std::vector<int> images;
    std::vector<std::string> hints;
    std::vector<std::string> balloons; // "title|text"
    std::function<void(const std::string&)> onHint;

private:
    TrayStatusService* previous_;
};
