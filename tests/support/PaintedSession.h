#pragma once

#include "support/EditorHarness.h"

namespace quildot::testing {

// The painted session that the window and browser tests type as a person would: a 12 x 8 grid,
// two colours painted with the arrows (separate cursor keys), saved as "pic".
inline void typePaintedSession(ScriptedBackend& keys) {
    const KeyPair right{224, 77};
    const KeyPair left{224, 75};
    const KeyPair up{224, 72};
    const KeyPair down{224, 80};
    keys.type(" g12\r8\rc4\r\r");
    keys.type({right, right, down, down, left});
    keys.type("c14\r");
    keys.type({down, down, right, right, right, up});
    keys.type("spic\r");
}

} // namespace quildot::testing
