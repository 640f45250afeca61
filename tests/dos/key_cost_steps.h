// The document and keys both per-key measurements run: a document of 400
// lines of 60 to 75 characters, a colour here and there, the label ~#1 on
// line 201 and the word searched for on line 351; then paging, lines, a
// redraw, a label jump and a search, each step's cost that of its last key.
#pragma once

#include <string>
#include <vector>

#include "platform/pc_keyboard.h"
#include "platform/pc_services.h"
#include "platform/scripted/scripted_pc.h"
#include "support/fixtures.h"

namespace selfdoc::harness {

struct KeyCostStep {
    const char* name;
    std::vector<KeyEvent> keys;
};

inline std::string keyCostDocument() {
    std::string text;
    const std::string words = "The viewer shows the document in an eighty column text mode with colours ";
    for (int i = 0; i < 400; ++i) {
        std::string line = "Line " + std::to_string(i + 1) + ": ";
        line += words.substr(static_cast<size_t>(i % 7), 55 + static_cast<size_t>(i % 15));
        if (i % 9 == 0) line.insert(12, "~4E") += "~1F";
        if (i == 350) line += " needle";
        if (i == 200) line = "~#1 " + line;
        text += line + "\n";
    }
    return text;
}

inline std::vector<KeyCostStep> keyCostSteps() {
    namespace keys = test::keys;
    std::vector<KeyEvent> find = {keys::keyF};
    for (char c : std::string("needle")) find.push_back(keyForByte(static_cast<uint8_t>(c)));
    find.push_back(keys::enter);
    return {
        {"PageDown", {keys::pageDown}},
        {"Down (one line)", {keys::down}},
        {"Up (one line)", {keys::up}},
        {"End", {keys::end}},
        {"Home (a redraw)", {keys::home}},
        {"Right (a redraw 20 columns on)", {keys::right}},
        {"F1 (a label jump)", {keys::f(1)}},
        {"a search (F, \"needle\", Enter)", find},
        {"C (the search continued)", {KeyEvent{0x2E, 'c'}}},
    };
}

// Every step's keys queued on pc, after the S that switches to the direct
// path when it is measured; gives the key read (counted from 0) each step's
// cost ends on.
inline std::vector<size_t> queueKeyCostSteps(ScriptedPc& pc, const std::vector<KeyCostStep>& steps, bool direct) {
    std::vector<size_t> lastKeyOf;
    size_t reads = 0;
    if (direct) {
        pc.pushKey(test::keys::plainS);
        ++reads;
    }
    for (const KeyCostStep& s : steps) {
        for (KeyEvent k : s.keys) pc.pushKey(k);
        reads += s.keys.size();
        lastKeyOf.push_back(reads - 1);
    }
    return lastKeyOf;
}

}  // namespace selfdoc::harness
