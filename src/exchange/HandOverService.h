#pragma once
// The hand-over of a print-language document to the cash register's print manager, as the
// request poller's tick needs it. The printing side implements it; the tick only decides what is
// handed over and when.
#include <string>

class HandOverService {
public:
    virtual ~HandOverService() = default;

    // Hands `document` (a print-language frame, ESC letter ... ESC 'e') to the print manager.
    // withCardSlip: the card slip of the hub's current result (the declined one unless it was
    // approved) goes in front of the first ESC 'e' where the configuration asks for it; a
    // document that is still the empty frame ESC 'n' ESC 'e' then is not sent. waitForAnswer:
    // waits for the print manager's status files and moves them into the answer folder. False
    // when [program] prnEnable is off (nothing happens). Link errors arrive as payException.
    virtual bool handOverDocument(const std::string& document, bool waitForAnswer,
                                  bool withCardSlip) = 0;

protected:
    HandOverService() = default;
    HandOverService(const HandOverService&) = default;
    HandOverService& operator=(const HandOverService&) = default;
};
