#include "platform/web/WebPage.h"

#include <emscripten.h>

// The two waits are the only places where the program sleeps: each awaits a promise of the
// page (QuildotWeb in web/quildot-library.js) and the program carries on when it resolves. No
// timer runs meanwhile.
EM_ASYNC_JS(void, quildot_wait_for_event, (), { await QuildotWeb.nextEvent(); });
EM_ASYNC_JS(void, quildot_wait_for_restart, (), { await QuildotWeb.restartPressed(); });

namespace quildot::web {

// May sleep: built to wait for the page in the browser.
void waitForPageEvent() {
    quildot_wait_for_event();
}

// May sleep: built to wait for the page in the browser.
void waitForRestart() {
    quildot_wait_for_restart();
}

} // namespace quildot::web
