#pragma once

#include "pic/Commands.h"

#include <chrono>
#include <string>

namespace quildot::pic {

// `kept`: the kept copies of the state folder, newest first, numbered from 1, each with the
// time it was made, its size, its colours and what made it.
int runKeptList();

// `kept restore [N]`: copy N (1, the newest, by default) as a new file in the working folder
// under the first free name of KEPT001...KEPT999 that Load takes; the name alone on the last
// line of standard output.
int runKeptRestore(int number);

// `kept announce COPY`: a desktop notification that copy COPY (its number in the list, or its
// file name in the folder) is kept, with a button "Restore" that restores it into the working
// folder as `kept restore` does and says under which name. Waits until the notification is
// closed, clicked or `limit` has passed. Without a session bus or a notification service on it,
// it ends at once and shows nothing.
int runKeptAnnounce(const std::string& copy, std::chrono::seconds limit);

// `kept open [N]`: copy N (1, the newest) restored as `kept restore` does, into the working
// folder (the home folder when nobody may write there), then opened in the editor as the
// desktop's menu starts it; what the desktop entry's action runs.
int runKeptOpen(int number);

// `kept export N`: copy N exported as `export` would (its inputs are ignored).
int runKeptExport(int number, ExportOptions options);

} // namespace quildot::pic
