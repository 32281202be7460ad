// Errors raised inside Qt's clipboard handling are shown once that handling
// is done: Qt does not let exceptions cross its event processing, and an
// error box's own event loop must not run inside a selection transfer.
#pragma once

#include <exception>
#include <functional>
#include <string>

namespace morunata {

// How a message reaches the user. The backends know no widgets: the program
// installs its error box here at start; until then messages go to stderr.
void SetErrorShower(std::function<void(const std::string&)> show);

void ReportLater(const std::string& message);
void ReportLater(std::exception_ptr error);

} // namespace morunata
