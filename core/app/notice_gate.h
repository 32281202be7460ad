// One error box per kind of failure at a time. A box's own event loop keeps
// the program running (recording, flushing), so a failure that comes back
// while its box is up would open one more box on top of it for every
// recovery and relapse. A kind is the notice's text: the same failure reads
// the same, and the box that is up says it already.
#pragma once

#include <set>
#include <string>

namespace morunata {

class NoticeGate {
public:
    // Whether a box with this text may open now; it counts as up until
    // Closed. False while one of its kind is up.
    bool Open(const std::string& text) { return FUp.insert(text).second; }
    void Closed(const std::string& text) { FUp.erase(text); }

private:
    std::set<std::string> FUp;
};

} // namespace morunata
