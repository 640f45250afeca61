// The 8088 cycle model: the cost of each 8086 instruction the block uses,
// the prefetch queue, and the CGA's scan lines by the clock.
#include "cycles_8088.h"

#include <algorithm>
#include <fstream>
#include <regex>
#include <set>

namespace selfdoc::harness {

namespace {

// The effective address's cycles for a ModR/M byte with a memory operand,
// 2 more with a segment prefix.
uint16_t effectiveAddress(uint8_t modrm, bool segmentPrefix) {
    const int mod = modrm >> 6, rm = modrm & 7;
    static constexpr uint8_t noDisplacement[8] = {7, 8, 8, 7, 5, 5, 0, 5};
    static constexpr uint8_t withDisplacement[8] = {11, 12, 12, 11, 9, 9, 9, 9};
    const int c = mod == 0 && rm == 6 ? 6 : mod == 0 ? noDisplacement[rm] : withDisplacement[rm];
    return static_cast<uint16_t>(c + (segmentPrefix ? 2 : 0));
}

// A string instruction's EU cycles alone and as each item of a REP, and the
// data bytes each moves; by its opcode less A4h.
struct StringCost {
    uint8_t single, item, data;
};
constexpr StringCost stringCosts[12] = {
    {18, 17, 2}, {26, 25, 4},  // MOVSB, MOVSW
    {22, 22, 2}, {30, 30, 4},  // CMPSB, CMPSW
    {0, 0, 0},   {0, 0, 0},    // TEST AL/AX, imm: not strings
    {11, 10, 1}, {15, 14, 2},  // STOSB, STOSW
    {12, 13, 1}, {16, 17, 2},  // LODSB, LODSW
    {15, 15, 1}, {19, 19, 2},  // SCASB, SCASW
};

}  // namespace

Cycles8088::Cycles8088(std::map<uint16_t, std::string> routines) : routines_(std::move(routines)) {
    names_.push_back("?");
    for (const auto& [offset, name] : routines_) names_.push_back(name);
    byRoutine_.assign(names_.size(), 0);
}

Cycles8088::Cost Cycles8088::decode(const uint8_t* code) {
    Cost c;
    int n = 0;
    bool segmentPrefix = false, repeat = false;
    for (;; ++n) {
        const uint8_t p = code[n];
        if (p == 0x26 || p == 0x2E || p == 0x36 || p == 0x3E)
            segmentPrefix = true;
        else if (p == 0xF2 || p == 0xF3)
            repeat = true;
        else if (p != 0xF0)
            break;
    }
    const uint8_t op = code[n++];
    const uint8_t modrm = code[n];
    const int mod = modrm >> 6, reg = (modrm >> 3) & 7;
    const bool memory = mod != 3;
    // The bytes of the ModR/M byte and its displacement.
    const int modrmBytes = 1 + (mod == 1 ? 1 : mod == 2 || (mod == 0 && (modrm & 7) == 6) ? 2 : 0);
    const uint16_t ea = memory ? effectiveAddress(modrm, segmentPrefix) : 0;
    int length = n;
    // The operand's width by the opcode's w bit, where it has one.
    const bool wide = (op & 1) != 0;
    const uint16_t wp = wide ? 4 : 0;    // the 8088's word penalty, a transfer
    const uint8_t msize = wide ? 2 : 1;  // the memory operand's bytes
    auto plain = [&](int eu, int data, int len) {
        c.eu = static_cast<uint16_t>(eu);
        c.data = static_cast<uint8_t>(data);
        length = len;
    };
    auto branch = [&](int taken, int notTaken, int len) {
        c.kind = Cost::Kind::Branch;
        c.taken = static_cast<uint16_t>(taken);
        c.notTaken = static_cast<uint16_t>(notTaken);
        length = len;
    };
    // An ALU operation (ADD OR ADC SBB AND SUB XOR CMP, TEST with kind 8) on
    // r/m with a register or an immediate, or on the accumulator with an
    // immediate (no ModR/M byte).
    auto alu = [&](int kind, bool memoryDestination, bool immediate, bool accumulator, int len, bool withModrm = true) {
        const bool readModifyWrite = kind != 7 && kind != 8;
        const bool inMemory = withModrm && mod != 3;
        int eu = 0, data = 0;
        if (inMemory && memoryDestination) {
            if (immediate)
                eu = readModifyWrite ? 17 + ea + 2 * wp : kind == 7 ? 10 + ea + wp : 11 + ea + wp;
            else
                eu = readModifyWrite ? 16 + ea + 2 * wp : 9 + ea + wp;
            data = msize * (readModifyWrite ? 2 : 1);
        } else if (inMemory) {
            eu = 9 + ea + wp;
            data = msize;
        } else if (immediate) {
            eu = kind == 8 && !accumulator ? 5 : 4;
        } else {
            eu = 3;
        }
        plain(eu, data, len);
    };

    if (op < 0x40 && (op & 7) < 6) {
        const int kind = op >> 3;
        switch (op & 7) {
        case 0:
        case 1:
            alu(kind, true, false, false, n + modrmBytes);
            break;
        case 2:
        case 3:
            alu(kind, false, false, false, n + modrmBytes);
            break;
        case 4:
            alu(kind, false, true, true, n + 1, false);
            break;
        default:
            alu(kind, false, true, true, n + 2, false);
        }
    } else if (op < 0x40) {
        switch (op) {
        case 0x06:
        case 0x0E:
        case 0x16:
        case 0x1E:
            plain(14, 2, n);  // PUSH segment
            break;
        case 0x07:
        case 0x17:
        case 0x1F:
            plain(12, 2, n);  // POP segment
            break;
        case 0x27:
        case 0x2F:
        case 0x37:
        case 0x3F:
            plain(4, 0, n);  // DAA DAS AAA AAS
            break;
        default:
            c.known = false;
        }
    } else if (op < 0x50) {
        plain(2, 0, n);  // INC, DEC r16
    } else if (op < 0x58) {
        plain(15, 2, n);  // PUSH r16
    } else if (op < 0x60) {
        plain(12, 2, n);  // POP r16
    } else if (op >= 0x70 && op < 0x80) {
        branch(16, 4, n + 1);
    } else if (op >= 0x80 && op <= 0x83) {
        alu(reg, true, true, false, n + modrmBytes + (op == 0x81 ? 2 : 1));
    } else if (op == 0x84 || op == 0x85) {
        alu(8, true, false, false, n + modrmBytes);
    } else if (op == 0x86 || op == 0x87) {
        // XCHG r/m, r; with AX and a word register it is 91h-97h's 3.
        const bool ax = wide && (reg == 0 || (!memory && (modrm & 7) == 0));
        if (memory)
            plain(17 + ea + 2 * wp, 2 * msize, n + modrmBytes);
        else
            plain(ax ? 3 : 4, 0, n + modrmBytes);
    } else if (op >= 0x88 && op <= 0x8B) {
        const bool toMemory = op <= 0x89;
        plain(!memory ? 2 : toMemory ? 9 + ea + wp : 8 + ea + wp, memory ? msize : 0, n + modrmBytes);
    } else if (op == 0x8C || op == 0x8E) {
        // Segment registers, a word.
        plain(!memory ? 2 : op == 0x8C ? 9 + ea + 4 : 8 + ea + 4, memory ? 2 : 0, n + modrmBytes);
    } else if (op == 0x8D) {
        plain(2 + ea, 0, n + modrmBytes);  // LEA
    } else if (op == 0x8F) {
        plain(memory ? 17 + ea + 8 : 12, memory ? 4 : 2, n + modrmBytes);  // POP r/m
    } else if (op == 0x90) {
        plain(3, 0, n);  // NOP
    } else if (op <= 0x97) {
        plain(3, 0, n);  // XCHG AX, r16
    } else if (op == 0x98) {
        plain(2, 0, n);  // CBW
    } else if (op == 0x99) {
        plain(5, 0, n);  // CWD
    } else if (op == 0x9A) {
        plain(36, 4, n + 4);  // CALL far
        c.flush = true;
    } else if (op == 0x9C) {
        plain(14, 2, n);  // PUSHF
    } else if (op == 0x9D) {
        plain(12, 2, n);  // POPF
    } else if (op == 0x9E || op == 0x9F) {
        plain(4, 0, n);  // SAHF, LAHF
    } else if (op >= 0xA0 && op <= 0xA3) {
        plain(10 + (segmentPrefix ? 2 : 0) + wp, msize, n + 2);  // MOV with a direct address
    } else if (op == 0xA8 || op == 0xA9) {
        alu(8, false, true, true, n + (op == 0xA8 ? 1 : 2), false);
    } else if (op >= 0xA4 && op <= 0xAF) {
        const StringCost s = stringCosts[op - 0xA4];
        if (repeat) {
            c.kind = Cost::Kind::Repeated;
            c.eu = s.item;
            c.data = s.data;
        } else {
            c.eu = s.single;
            c.data = s.data;
        }
        length = n;
    } else if (op >= 0xB0 && op <= 0xBF) {
        plain(4, 0, n + (op < 0xB8 ? 1 : 2));  // MOV r, imm
    } else if (op == 0xC2 || op == 0xC3) {
        plain(op == 0xC2 ? 16 : 12, 2, n + (op == 0xC2 ? 2 : 0));  // RET
        c.flush = true;
    } else if (op == 0xC4 || op == 0xC5) {
        plain(16 + ea + 8, 4, n + modrmBytes);  // LES, LDS
    } else if (op == 0xC6 || op == 0xC7) {
        plain(memory ? 10 + ea + wp : 4, memory ? msize : 0, n + modrmBytes + (wide ? 2 : 1));
    } else if (op == 0xCA || op == 0xCB) {
        plain(26, 4, n + (op == 0xCA ? 2 : 0));  // RETF
        c.flush = true;
    } else if (op == 0xCC || op == 0xCD) {
        plain(op == 0xCC ? 72 : 71, 10, n + (op == 0xCD ? 1 : 0));  // INT 3, INT
        c.flush = true;
    } else if (op == 0xCF) {
        plain(36, 6, n);  // IRET
        c.flush = true;
    } else if (op >= 0xD0 && op <= 0xD3) {
        // Shifts and rotates, by 1 or by CL.
        const bool byCl = op >= 0xD2;
        c.shiftByCl = byCl;
        const int eu = memory ? (byCl ? 20 : 15) + ea + 2 * wp : byCl ? 8 : 2;
        plain(eu, memory ? 2 * msize : 0, n + modrmBytes);
    } else if (op == 0xD4 || op == 0xD5) {
        plain(op == 0xD4 ? 83 : 60, 0, n + 1);  // AAM, AAD
    } else if (op == 0xD7) {
        plain(11, 0, n);  // XLAT
    } else if (op == 0xE0 || op == 0xE1 || op == 0xE3) {
        branch(18, 6, n + 1);  // LOOPNE, LOOPE, JCXZ
    } else if (op == 0xE2) {
        branch(17, 5, n + 1);  // LOOP
    } else if (op >= 0xE4 && op <= 0xE7) {
        plain(10, 1, n + 1);  // IN, OUT with a port number
    } else if (op >= 0xEC && op <= 0xEF) {
        plain(8, 1, n);  // IN, OUT at DX
    } else if (op == 0xE8) {
        plain(23, 2, n + 2);  // CALL near
        c.flush = true;
    } else if (op >= 0xE9 && op <= 0xEB) {
        plain(15, 0, n + (op == 0xE9 ? 2 : op == 0xEA ? 4 : 1));  // JMP
        c.flush = true;
    } else if (op == 0xF4 || op == 0xF5 || (op >= 0xF8 && op <= 0xFD)) {
        plain(2, 0, n);  // HLT, CMC, the flag instructions
    } else if (op == 0xF6 || op == 0xF7) {
        const int len = n + modrmBytes;
        switch (reg) {
        case 0:
        case 1:
            alu(8, true, true, !memory && (modrm & 7) == 0, len + (wide ? 2 : 1));  // TEST r/m, imm
            break;
        case 2:
        case 3:
            plain(memory ? 16 + ea + 2 * wp : 3, memory ? 2 * msize : 0, len);  // NOT, NEG
            break;
        default: {
            // MUL IMUL DIV IDIV: register, and memory with the effective address.
            static constexpr uint16_t byteReg[4] = {74, 89, 85, 106}, wordReg[4] = {126, 141, 153, 174};
            static constexpr uint16_t byteMem[4] = {80, 89, 91, 112}, wordMem[4] = {130, 141, 159, 180};
            const int k = reg - 4;
            if (memory)
                plain((wide ? wordMem[k] + wp : byteMem[k]) + ea, msize, len);
            else
                plain(wide ? wordReg[k] : byteReg[k], 0, len);
        }
        }
    } else if (op == 0xFE || op == 0xFF) {
        const int len = n + modrmBytes;
        const bool word = op == 0xFF;
        const uint16_t w = word ? 4 : 0;
        const uint8_t size = word ? 2 : 1;
        switch (reg) {
        case 0:
        case 1:
            plain(memory ? 15 + ea + 2 * w : word ? 2 : 3, memory ? 2 * size : 0, len);  // INC, DEC
            break;
        case 2:
            if (!word) {
                c.known = false;
                break;
            }
            plain(memory ? 21 + ea + 8 : 20, memory ? 4 : 2, len);  // CALL r/m
            c.flush = true;
            break;
        case 4:
            if (!word) {
                c.known = false;
                break;
            }
            plain(memory ? 18 + ea + w : 11, memory ? 2 : 0, len);  // JMP r/m
            c.flush = true;
            break;
        case 6:
            if (!word) {
                c.known = false;
                break;
            }
            plain(memory ? 16 + ea + 2 * w : 15, memory ? 4 : 2, len);  // PUSH r/m
            break;
        default:
            c.known = false;
        }
    } else {
        c.known = false;
    }
    c.length = static_cast<uint8_t>(length);
    return c;
}

void Cycles8088::charge(uint32_t eu, uint32_t length, uint32_t data, size_t routine, bool flushAfter) noexcept {
    // The bytes of the instruction not yet in the queue are fetched, its data
    // moved, 4 cycles a byte; the EU's time overlaps; the bus's idle time
    // refills the queue.
    const uint32_t need = length > queue_ ? length - queue_ : 0;
    const uint32_t bus = 4 * (need + data);
    const uint32_t t = std::max(eu, bus);
    const uint32_t left = queue_ > length ? queue_ - length : 0;
    queue_ = flushAfter ? 0 : std::min<uint32_t>(4, left + (t - bus) / 4);
    cycles_ += t;
    byRoutine_[routine] += t;
}

size_t Cycles8088::routineAt(uint16_t offset) {
    if (const auto it = routineCache_.find(offset); it != routineCache_.end()) return it->second;
    size_t index = 0;
    auto it = routines_.upper_bound(offset);
    if (it != routines_.begin()) index = static_cast<size_t>(std::distance(routines_.begin(), std::prev(it))) + 1;
    routineCache_[offset] = index;
    return index;
}

void Cycles8088::starting(DosMachine& machine, uint32_t address, uint16_t offset) {
    auto found = costs_.find(address);
    if (found == costs_.end()) {
        uint8_t bytes[16];
        for (uint32_t k = 0; k < sizeof bytes; ++k)
            bytes[k] = machine.memory()[(address + k) & (DosMachine::memorySize - 1)];
        found = costs_.emplace(address, decode(bytes)).first;
        if (!found->second.known && unknown_.empty()) {
            char text[64];
            std::snprintf(text, sizeof text, "no cost for the opcode %02X%02Xh at offset %04Xh", bytes[0], bytes[1],
                          offset);
            unknown_ = text;
        }
    }
    const Cost& c = found->second;
    // A branch is charged once the next instruction shows whether it jumped.
    if (previousCost_ != nullptr && previousCost_->kind == Cost::Kind::Branch) {
        const bool taken = address != previous_ + previousCost_->length;
        charge(taken ? previousCost_->taken : previousCost_->notTaken, previousCost_->length, 0, previousRoutine_,
               taken);
    }
    const size_t routine = routineAt(offset);
    switch (c.kind) {
    case Cost::Kind::Plain: {
        uint32_t eu = c.eu;
        if (c.shiftByCl) eu += 4 * (machine.cx() & 0xFF);
        charge(eu, c.length, c.data, routine, c.flush);
        break;
    }
    case Cost::Kind::Repeated:
        // Begun once, then an item each time round while CX lasts.
        if (address != previous_) charge(9, c.length, 0, routine, false);
        if (machine.cx() != 0) charge(c.eu, 0, c.data, routine, false);
        break;
    case Cost::Kind::Branch:
        break;
    }
    previous_ = address;
    previousCost_ = &c;
    previousRoutine_ = routine;
}

uint8_t Cycles8088::status() const noexcept {
    const uint64_t t = cycles_ % frameCycles;
    const uint64_t line = t / lineCycles, at = t % lineCycles;
    const bool blank = line >= displayedLines || at >= displayedCycles;
    return static_cast<uint8_t>((blank ? 0x01 : 0) | (line >= displayedLines ? 0x08 : 0) | 0xF0);
}

void Cycles8088::videoStore() noexcept {
    if (status() & 0x01)
        ++clean_;
    else
        ++snow_;
}

std::map<uint16_t, std::string> routinesOfMap(const std::string& path) {
    std::map<uint16_t, std::string> routines;
    std::ifstream in(path);
    const std::set<std::string> code = {"startCode", "screen",      "markup", "viewer",    "search",
                                        "prompts",   "fieldEditor", "output", "autoScroll"};
    const std::regex sectionLine(R"(---- Section (\S+).*)");
    const std::regex symbolLine(R"(\s*([0-9A-F]+)\s+([0-9A-F]+)\s+(\S+))");
    bool symbols = false;
    std::string section;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("-- Symbols", 0) == 0) symbols = true;
        if (!symbols) continue;
        std::smatch m;
        if (std::regex_match(line, m, sectionLine)) {
            section = m[1];
        } else if (std::regex_match(line, m, symbolLine) && code.count(section) != 0 &&
                   m[3].str().find('.') == std::string::npos) {
            routines[static_cast<uint16_t>(std::stoul(m[2], nullptr, 16))] = m[3];
        }
    }
    return routines;
}

}  // namespace selfdoc::harness
