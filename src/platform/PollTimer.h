#pragma once
// The request poller's timer as its tick sees it: the tick switches it off while it works and on
// again on every way out. The main window implements it with its timer at [timeouts] scan ms.
class PollTimer {
public:
    virtual ~PollTimer() = default;

    virtual void setPollEnabled(bool enabled) = 0;
    virtual bool pollEnabled() const = 0;

protected:
    PollTimer() = default;
    PollTimer(const PollTimer&) = default;
    PollTimer& operator=(const PollTimer&) = default;
};
