// The 8086 block on Unicorn, its interrupts served by the PC services.
#include "dos_machine.h"

#include <unicorn/unicorn.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Unicorn 2.0.1 keeps a bitmap of a page's translated code when the program
// stores into that page (the block's data shares pages with its code) and
// does not free it at uc_close: a leak in the library that LeakSanitizer
// would report at the end of every test that runs the block. Every binary
// with the harness tells LeakSanitizer so.
extern "C" const char* __lsan_default_suppressions() { return "leak:tb_invalidate_phys_page_fast\n"; }

namespace selfdoc::harness {

namespace {

// Bits of the FLAGS register through which the services answer: DOS reports an error with carry
// set, INT 16h AH=01h an empty keyboard buffer with zero set.
constexpr uint32_t flagCarry = 0x0001;
constexpr uint32_t flagZero = 0x0040;

// The range of both adapters: a store from B8000h up counts as the colour adapter's, one below it
// as the monochrome adapter's.
constexpr uint32_t videoStart = 0xB0000;
constexpr uint32_t videoEnd = 0xC0000;
constexpr uint32_t colourStart = 0xB8000;
// Memory DOS leaves to programs ends where the video adapters' begins.
constexpr uint32_t conventionalEnd = 0xA0000;

// What a child program leaves in the memory the viewer gave back, and in the
// registers DOS does not keep across 4Bh: an INT 3 wherever code is run, a
// segment of the BIOS ROM (where a store fails the run) wherever a segment
// register is used.
constexpr uint8_t junkByte = 0xCC;
constexpr uint16_t junkSegment = 0xF000;
// Also left in AX and BP after the BIOS calls that may change them, so that a block relying on an
// old value meets a wrong one.
constexpr uint16_t junkWord = 0xDEAD;

// The BIOS data area's byte of the text screen's rows less one (0040:0084).
constexpr uint32_t biosScreenRowsAt = 0x484;

// DOS's own segment, below the environment: the code that calls a program's
// handlers and takes their answers, DOS's default handlers (COMMAND.COM's,
// never run here: their addresses tell that the program set none), the
// printer's device header and the stack DOS calls INT 24h on.
constexpr uint16_t dosSegment = 0x0070;
constexpr uint16_t dosReturnStub = 0x0000;  // INT F1h: a handler has returned to DOS
constexpr uint8_t dosReturnInterrupt = 0xF1;
// No code is put at these two handlers' offsets. A vector that still points to one is how
// raiseBreak and raiseCriticalError see that the program installed no handler.
constexpr uint16_t dosBreakHandler = 0x0010;
constexpr uint16_t dosCriticalHandler = 0x0020;
constexpr uint16_t dosDeviceHeader = 0x0030;
// Linear 800h up to A00h, the one place outside the program and video memory where storeOutside
// lets a running INT 24h handler store.
constexpr uint16_t dosStackBottom = 0x0100;
constexpr uint16_t dosStackTop = 0x0300;
// What DOS tells the INT 24h handler in AH: a character device's error, on a
// write; from DOS 3.0 on, which answers are allowed.
constexpr uint8_t criticalCharacterDevice = 0x80;
constexpr uint8_t criticalWrite = 0x01;
constexpr uint8_t criticalFailAllowed = 0x08;
constexpr uint8_t criticalRetryAllowed = 0x10;
constexpr uint8_t criticalIgnoreAllowed = 0x20;
constexpr uint16_t errorNotReady = 0x0002;  // in DI
constexpr uint16_t errorFailedByHandler = 0x0053;
// Retries DOS makes at the handler's word before the run is taken to be stuck.
constexpr int mostRetries = 8;
// The registers DOS keeps for a program while it calls a handler.
constexpr int savedRegisters[14] = {UC_X86_REG_AX, UC_X86_REG_BX, UC_X86_REG_CX, UC_X86_REG_DX,    UC_X86_REG_SI,
                                    UC_X86_REG_DI, UC_X86_REG_BP, UC_X86_REG_DS, UC_X86_REG_ES,    UC_X86_REG_SS,
                                    UC_X86_REG_SP, UC_X86_REG_CS, UC_X86_REG_IP, UC_X86_REG_EFLAGS};

// The viewer block's extent in the segment: code runs nowhere else.
constexpr uint16_t blockStart = 0x0100;
// Just past the block's last byte: the block holds 1768h - 100h = 1668h bytes, and blocks_ has as
// many entries.
constexpr uint16_t blockEnd = 0x1768;

// digits is the least width, not a limit: hex(0x1A, 2) gives 1A, hex(0x12345, 2) all five digits.
std::string hex(uint32_t value, int digits) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%0*X", digits, value);
    return buffer;
}

// Unicorn reports processor exceptions through the same hook as INT instructions, so a number that
// serveInterrupt cannot serve may be one of these.
const char* exceptionName(uint32_t number) {
    switch (number) {
    case 0x00:
        return " (a divide error)";
    case 0x01:
        return " (single step)";
    case 0x03:
        return " (a breakpoint: INT 3 runs in memory DOS gave to a child)";
    case 0x04:
        return " (INTO)";
    case 0x06:
        return " (an invalid opcode)";
    case 0x0D:
        return " (a word access across the end of a segment)";
    default:
        return "";
    }
}

// The length of the 8086 instruction at code (prefixes included), or 0 for
// an opcode the 8086 does not have (186 and later, the 8087's escapes),
// named in newer.
int instructionLength(const uint8_t* code, const char*& newer) {
    // n counts the bytes consumed so far, prefixes first. For F3 26 A4 the loop stops with n = 2,
    // and reading the opcode makes it 3, the whole length.
    int n = 0;
    while (code[n] == 0x26 || code[n] == 0x2E || code[n] == 0x36 || code[n] == 0x3E || code[n] == 0xF0 ||
           code[n] == 0xF2 || code[n] == 0xF3)
        ++n;
    const uint8_t op = code[n++];
    // The bytes a ModR/M byte brings: itself and its displacement.
    auto modrm = [&]() {
        // mod 1 brings one displacement byte and mod 2 two; mod 0 brings none except with rm 6,
        // which is a bare 16-bit address. So 46h counts 2 bytes, 06h counts 3, and C0h, a register
        // operand, 1.
        const uint8_t m = code[n];
        const int mod = m >> 6, rm = m & 7;
        return 1 + (mod == 1 ? 1 : mod == 2 || (mod == 0 && rm == 6) ? 2 : 0);
    };
    // Cleared first, so that newer is set whenever the length returned is 0; enterBlock builds its
    // message from it without another test.
    newer = nullptr;
    if (op == 0x0F)
        newer = "a 286 or later two-byte opcode (0Fh)";
    else if (op >= 0x60 && op <= 0x6F)
        newer = "a 186 or later opcode (60h-6Fh: PUSHA, PUSH imm, IMUL imm, INS/OUTS, 386 prefixes)";
    else if (op == 0xC0 || op == 0xC1)
        newer = "a 186 shift by an immediate count";
    else if (op == 0xC8 || op == 0xC9)
        newer = "a 186 ENTER or LEAVE";
    else if (op >= 0xD8 && op <= 0xDF)
        newer = "an 8087 instruction";
    else if (op == 0xD6 || op == 0xF1)
        newer = "an undocumented opcode";
    if (newer != nullptr) return 0;
    // Below 40h the low three bits choose the form for all eight ALU operations: 05h (ADD AX,
    // imm16) gives 5, so its length is 1 + 2 = 3.
    if (op < 0x40) {
        switch (op & 7) {
        case 0:
        case 1:
        case 2:
        case 3:
            return n + modrm();  // ALU r/m forms
        case 4:
            return n + 1;  // ALU AL, imm8
        case 5:
            return n + 2;  // ALU AX, imm16
        default:
            return n;  // push/pop seg, prefixes' places, DAA and kin
        }
    }
    if (op < 0x60) return n;      // INC, DEC, PUSH, POP r16
    // The tests climb through the opcodes, each covering what the earlier ones left: here 70h-7Fh,
    // as 60h-6Fh were turned away above. A new test has to keep to that order.
    if (op < 0x80) return n + 1;  // Jcc rel8
    // 81h carries an immediate word but 80h, 82h and 83h a byte, so it must be tested before them:
    // 81 C3 34 12 (ADD BX, 1234h) is 1 + 1 + 2 = 4 bytes.
    if (op == 0x81) return n + modrm() + 2;
    if (op <= 0x83) return n + modrm() + 1;
    if (op <= 0x8F) return n + modrm();
    if (op == 0x9A) return n + 4;  // CALL far
    if (op <= 0x9F) return n;
    if (op <= 0xA3) return n + 2;  // MOV moffs16
    if (op == 0xA8) return n + 1;
    if (op == 0xA9) return n + 2;
    if (op <= 0xAF) return n;  // string instructions
    // B0h-B7h load a byte register and B8h-BFh, on the next line, a word register, hence one
    // immediate byte against two.
    if (op <= 0xB7) return n + 1;
    if (op <= 0xBF) return n + 2;
    if (op == 0xC2 || op == 0xCA) return n + 2;  // RET imm16
    if (op == 0xC4 || op == 0xC5) return n + modrm();
    if (op == 0xC6) return n + modrm() + 1;
    if (op == 0xC7) return n + modrm() + 2;
    if (op == 0xCD) return n + 1;  // INT imm8
    // Left over up to CFh are RET near and far without an operand, INT 3, INTO and IRET.
    if (op <= 0xCF) return n;
    if (op <= 0xD3) return n + modrm();  // shifts by 1 or CL
    if (op <= 0xD5) return n + 1;        // AAM, AAD
    if (op == 0xD7) return n;
    if (op <= 0xE7) return n + 1;  // LOOP, JCXZ, IN/OUT imm8
    if (op <= 0xE9) return n + 2;  // CALL, JMP rel16
    if (op == 0xEA) return n + 4;  // JMP far
    if (op == 0xEB) return n + 1;
    if (op == 0xF6 || op == 0xF7) {
        // The middle field of the ModR/M byte picks the operation, and just fields 0 and 1, TEST,
        // carry an immediate: F6 C3 01 (TEST BL, 1) is 3 bytes, F7 D8 (NEG AX) 2.
        const int reg = (code[n] >> 3) & 7;
        return n + modrm() + (reg > 1 ? 0 : op == 0xF6 ? 1 : 2);  // TEST r/m, imm
    }
    if (op == 0xFE || op == 0xFF) return n + modrm();
    return n;  // IN/OUT DX, HLT, CMC, flag instructions
}

}  // namespace

std::string callName(uint8_t interrupt, uint8_t ah) { return "INT " + hex(interrupt, 2) + "h AH=" + hex(ah, 2) + "h"; }

// The emulator's handle with a copy of the eight registers that carry a call's arguments and
// stack. The copy holds good from load() until the program runs on; registers outside it, such as
// CS, IP and the flags, are read from the emulator at each request.
struct DosMachine::Engine {
    uc_engine* uc = nullptr;

    // run can return before it has opened an engine, so the handle may still be null.
    ~Engine() {
        if (uc != nullptr) uc_close(uc);
    }
    // The registers the services take, read in one go when an interrupt comes.
    static constexpr int callRegisters[] = {UC_X86_REG_AX, UC_X86_REG_BX, UC_X86_REG_CX, UC_X86_REG_DX,
                                            UC_X86_REG_DS, UC_X86_REG_ES, UC_X86_REG_SS, UC_X86_REG_SP};
    static constexpr int callRegisterCount = 8;
    uint32_t held[callRegisterCount] = {};

    void load() {
        // The batch read takes one pointer per register. Zeroing the slots matters because a
        // 16-bit register fills just the low half of its 32-bit slot.
        int regs[callRegisterCount];
        void* values[callRegisterCount];
        for (int k = 0; k < callRegisterCount; ++k) {
            regs[k] = callRegisters[k];
            held[k] = 0;
            values[k] = &held[k];
        }
        uc_reg_read_batch(uc, regs, values, callRegisterCount);
    }
    [[nodiscard]] static int slot(int reg) {
        for (int k = 0; k < callRegisterCount; ++k)
            if (callRegisters[k] == reg) return k;
        return -1;
    }
    [[nodiscard]] uint16_t get(int reg) const {
        if (const int k = slot(reg); k >= 0) return static_cast<uint16_t>(held[k]);
        uint32_t v = 0;
        uc_reg_read(uc, reg, &v);
        return static_cast<uint16_t>(v);
    }
    void set(int reg, uint16_t value) {
        // Written to the copy as well as to the emulator, so that a later get in the same service
        // sees the new value.
        if (const int k = slot(reg); k >= 0) held[k] = value;
        uint32_t v = value;
        uc_reg_write(uc, reg, &v);
    }
    // Unicorn hands an interrupt to the hook without pushing a frame, so the flag is changed in
    // the live register and the program sees it as soon as it goes on.
    void setFlag(uint32_t flag, bool on) {
        uint32_t f = 0;
        uc_reg_read(uc, UC_X86_REG_EFLAGS, &f);
        f = on ? (f | flag) : (f & ~flag);
        uc_reg_write(uc, UC_X86_REG_EFLAGS, &f);
    }
    [[nodiscard]] uint8_t ah() const { return static_cast<uint8_t>(get(UC_X86_REG_AX) >> 8); }
    [[nodiscard]] uint8_t al() const { return static_cast<uint8_t>(get(UC_X86_REG_AX)); }
    [[nodiscard]] uint8_t high(int reg) const { return static_cast<uint8_t>(get(reg) >> 8); }
    [[nodiscard]] uint8_t low(int reg) const { return static_cast<uint8_t>(get(reg)); }
    [[nodiscard]] std::string where() const { return hex(get(UC_X86_REG_CS), 4) + ":" + hex(get(UC_X86_REG_IP), 4); }
};

namespace {

DosMachine& machineOf(void* user) { return *static_cast<DosMachine*>(user); }

}  // namespace

// uc_mem_map_ptr wants memory on a page boundary, hence aligned_alloc. blocks_ gets one entry for
// each byte of the viewer block, since a stretch of code may begin at whichever offset a jump
// leads to.
DosMachine::DosMachine(PcServices& pc, const TextScreen& screen, DosMachineOptions options)
    : pc_(pc),
      screen_(screen),
      options_(std::move(options)),
      memory_(static_cast<uint8_t*>(std::aligned_alloc(4096, memorySize))),
      engine_(std::make_unique<Engine>()),
      blocks_(blockEnd - blockStart) {}

DosMachine::~DosMachine() {
    engine_.reset();  // the engine goes before the memory it runs in
    // Memory from aligned_alloc goes back through free, so the owner gives the pointer up rather
    // than deleting it.
    std::free(memory_.release());
}

// The first reason stays and later ones are dropped. Nothing is thrown: the emulator is asked to
// stop and control comes back here, so a service has to return by itself after calling this.
void DosMachine::fail(const std::string& reason) {
    if (failure_.empty()) failure_ = reason + " (at " + engine_->where() + ")";
    stopped_ = true;
    uc_emu_stop(engine_->uc);
}

// For a reason from outside the machine, such as a difference found by the comparison; unlike fail
// it adds no CS:IP.
void DosMachine::stop(const std::string& reason) {
    if (failure_.empty()) failure_ = reason;
    stopped_ = true;
    uc_emu_stop(engine_->uc);
}

bool DosMachine::readString(uint16_t seg, uint16_t off, uint8_t terminator, size_t limit,
                            std::vector<uint8_t>& out) const {
    out.clear();
    // The offset is cut to 16 bits, so a string that passes FFFFh goes on at offset 0 of the same
    // segment, as on an 8086. The terminator is not stored but counts towards the limit: with 128,
    // at most 127 characters are accepted.
    for (size_t k = 0; k < limit; ++k) {
        const uint8_t b = memory_[linear(seg, static_cast<uint16_t>(off + k))];
        if (b == terminator) return true;
        out.push_back(b);
    }
    return false;
}

// Lays memory out as DOS leaves it for a loaded program, then opens the engine, ties its hooks to
// the service methods and runs until the program terminates, fails or is stopped. An environment
// or image that does not fit is refused before an engine exists.
DosRunResult DosMachine::run(std::span<const uint8_t> imageFile) {
    DosRunResult result;
    std::memset(memory_.get(), 0, memorySize);
    uint8_t* psp = memory_.get() + linear(programSegment, 0);
    auto fillFcb = [](uint8_t* fcb) {
        fcb[0] = 0;  // the default drive
        std::memset(fcb + 1, ' ', 11);
    };

    // The environment block, then the count and the program's path, as DOS
    // 3 and later leave them after it.
    const std::span<const uint8_t> env = pc_.environment();
    // Sixteen bytes a paragraph, less 32 kept for what follows the environment: the count word,
    // the path's 15 characters and its NUL take 18 of them.
    const uint32_t envRoom = (programSegment - environmentSegment) * 16u - 32;
    if (env.size() > envRoom) {
        result.failure = "the environment block is larger than the harness leaves room for";
        return result;
    }
    uint8_t* envAt = memory_.get() + linear(environmentSegment, 0);
    std::copy(env.begin(), env.end(), envAt);
    // Two literals, because in a single one the C of the path would be read as a further hex digit
    // of the escape before it.
    static constexpr char programPath[] =
        "\x01\x00"
        "C:\\DOCUMENT.EXE";
    // sizeof counts the literal's closing NUL, which ends the path.
    std::memcpy(envAt + env.size(), programPath, sizeof programPath);

    // The program prefix: INT 20h at 0, the top of memory, the environment's
    // segment, the two default FCBs and an empty command tail.
    psp[0] = 0xCD;
    psp[1] = 0x20;
    psp[2] = 0x00;
    // The top of memory as segment A000h, low byte first: A0000h shifted right by 12 is the high
    // byte, A0h.
    psp[3] = conventionalEnd >> 12;
    psp[0x2C] = environmentSegment & 0xFF;
    psp[0x2D] = environmentSegment >> 8;
    fillFcb(psp + 0x5C);
    fillFcb(psp + 0x6C);
    psp[0x80] = 0;
    psp[0x81] = 0x0D;
    // The BIOS data area's rows byte.
    memory_[biosScreenRowsAt] = pc_.biosScreenRows();
    // DOS's segment: its return point for handlers, the vectors of its own
    // INT 23h and 24h handlers, the printer's device header (no next
    // driver, a character device, its name).
    uint8_t* dos = memory_.get() + linear(dosSegment, 0);
    dos[dosReturnStub] = 0xCD;
    dos[dosReturnStub + 1] = dosReturnInterrupt;
    // A vector lies at four times its interrupt's number, offset before segment: 23h at 8Ch, 24h
    // at 90h.
    for (auto [vector, handler] : {std::pair{0x23u, dosBreakHandler}, {0x24u, dosCriticalHandler}}) {
        memory_[vector * 4] = static_cast<uint8_t>(handler);
        memory_[vector * 4 + 1] = static_cast<uint8_t>(handler >> 8);
        memory_[vector * 4 + 2] = static_cast<uint8_t>(dosSegment);
        memory_[vector * 4 + 3] = static_cast<uint8_t>(dosSegment >> 8);
    }
    static constexpr uint8_t printerHeader[18] = {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x80, 0,   0,   0,
                                                  0,    'L',  'P',  'T',  '1',  ' ',  ' ', ' ', ' '};
    std::memcpy(dos + dosDeviceHeader, printerHeader, sizeof printerHeader);

    constexpr size_t headerSize = 0x40;
    // The size is held against the header first, or the subtraction would wrap. What remains may
    // fill offsets 100h to FFFFh, that is FF00h bytes.
    if (imageFile.size() < headerSize || imageFile.size() - headerSize > 0x10000 - blockStart) {
        result.failure = "the image file does not fit the program's segment";
        return result;
    }
    // The header is not loaded: file offset 40h comes to offset 100h of the segment.
    std::copy(imageFile.begin() + headerSize, imageFile.end(), psp + blockStart);
    // Video memory as the screen stands.
    for (int i = 0; i < TextScreen::cellCount; ++i) {
        const Cell c = screen_.cells()[static_cast<size_t>(i)];
        // Both adapters' memory starts with the same picture, so a block that reads it finds the
        // screen in either segment.
        for (uint32_t base : {videoStart, colourStart}) {
            memory_[base + 2 * static_cast<uint32_t>(i)] = c.character;
            memory_[base + 2 * static_cast<uint32_t>(i) + 1] = c.attribute;
        }
    }

    uc_engine* uc = nullptr;
    if (uc_open(UC_ARCH_X86, UC_MODE_16, &uc) != UC_ERR_OK) {
        result.failure = "Unicorn would not open an x86 engine";
        return result;
    }
    // Kept at once, so that the destructor closes the engine and fail can stop it from inside a
    // hook.
    engine_->uc = uc;
    // The engine runs in memory_ itself, not in a copy, so the services read and write the
    // program's data there without a call to Unicorn. Code already translated does not notice such
    // writes; serveExecute has to deal with that.
    uc_mem_map_ptr(uc, 0, memorySize, UC_PROT_ALL, memory_.get());

    // One handle variable serves for all hooks, as none is removed singly. A range whose end lies
    // below its start, here 1 to 0, makes Unicorn apply the hook to all addresses.
    uc_hook hook{};
    uc_hook_add(uc, &hook, UC_HOOK_INTR, reinterpret_cast<void*>(+[](uc_engine*, uint32_t number, void* user) {
                    machineOf(user).serveInterrupt(number);
                }),
                this, 1, 0);
    // What this hook returns is the value that IN loads.
    uc_hook_add(uc, &hook, UC_HOOK_INSN,
                reinterpret_cast<void*>(+[](uc_engine*, uint32_t port, int size, void* user) -> uint32_t {
                    return machineOf(user).servePortRead(port, size);
                }),
                this, 1, 0, UC_X86_INS_IN);
    uc_hook_add(uc, &hook, UC_HOOK_INSN,
                reinterpret_cast<void*>(+[](uc_engine*, uint32_t port, int, uint32_t, void* user) {
                    machineOf(user).fail("OUT to port " + hex(port, 4) + "h: the viewer writes no port");
                }),
                this, 1, 0, UC_X86_INS_OUT);
    // Called when a stretch of straight code is entered; enterBlock counts its instructions in one
    // go, which spares a hook call for each of them.
    uc_hook_add(uc, &hook, UC_HOOK_BLOCK,
                reinterpret_cast<void*>(+[](uc_engine*, uint64_t address, uint32_t size, void* user) {
                    machineOf(user).enterBlock(static_cast<uint32_t>(address), size);
                }),
                this, 1, 0);
    // A hook call per instruction, at a cost in speed; steps_ counts them singly, apart from the
    // count by blocks in instructions_.
    if (options_.stepEachInstruction)
        uc_hook_add(uc, &hook, UC_HOOK_CODE, reinterpret_cast<void*>(+[](uc_engine*, uint64_t, uint32_t, void* user) {
                        ++machineOf(user).steps_;
                    }),
                    this, 1, 0);
    // The observer hears of an instruction before it runs, with its linear address and its offset
    // in the program's segment.
    if (options_.observer != nullptr)
        uc_hook_add(uc, &hook, UC_HOOK_CODE,
                    reinterpret_cast<void*>(+[](uc_engine*, uint64_t address, uint32_t, void* user) {
                        DosMachine& m = machineOf(user);
                        const auto at = static_cast<uint32_t>(address);
                        m.options_.observer->starting(m, at, static_cast<uint16_t>(at - m.linear(programSegment, 0)));
                    }),
                    this, 1, 0);
    // The engine puts the store into memory_ by itself; this hook passes it on to the PC services,
    // which would not learn of it otherwise.
    uc_hook_add(
        uc, &hook, UC_HOOK_MEM_WRITE,
        reinterpret_cast<void*>(+[](uc_engine*, uc_mem_type, uint64_t address, int size, int64_t value, void* user) {
            machineOf(user).videoStore(static_cast<uint32_t>(address), size, static_cast<uint64_t>(value));
        }),
        this, videoStart, videoEnd - 1);
    // Stores anywhere but the program's segment and video memory.
    const uint32_t programStart = linear(programSegment, 0);
    // Unicorn's ranges include both ends, hence the - 1. The three leave out the program's 64 KB
    // and B0000h-BFFFFh.
    const std::pair<uint32_t, uint32_t> forbidden[] = {
        {0, programStart - 1}, {programStart + 0x10000, videoStart - 1}, {videoEnd, memorySize - 1}};
    for (auto [from, to] : forbidden)
        uc_hook_add(uc, &hook, UC_HOOK_MEM_WRITE,
                    reinterpret_cast<void*>(+[](uc_engine*, uc_mem_type, uint64_t address, int, int64_t, void* user) {
                        machineOf(user).storeOutside(static_cast<uint32_t>(address));
                    }),
                    this, from, to);

    // All four segment registers stand on the prefix's segment, as for a .COM program, so offset
    // 100h is the block's start in code and data alike.
    for (int reg : {UC_X86_REG_CS, UC_X86_REG_DS, UC_X86_REG_ES, UC_X86_REG_SS}) engine_->set(reg, programSegment);
    for (int reg :
         {UC_X86_REG_AX, UC_X86_REG_BX, UC_X86_REG_CX, UC_X86_REG_DX, UC_X86_REG_SI, UC_X86_REG_DI, UC_X86_REG_BP})
        engine_->set(reg, 0);
    engine_->set(UC_X86_REG_SP, 0xFFFE);
    // Interrupts enabled (200h) and bit 1, which reads as set on x86 processors.
    uint32_t flags = 0x0202;
    uc_reg_write(uc, UC_X86_REG_EFLAGS, &flags);

    budgetEnd_ = instructions_ + options_.instructionBudget;
    // No reachable end address, time limit or count is given, so the call comes back when a hook
    // stops the engine, on HLT or on an error.
    const uc_err err = uc_emu_start(uc, programStart + blockStart, ~uint64_t{0}, 0, 0);
    if (err != UC_ERR_OK) {
        std::string bytes;
        const uint32_t at = linear(engine_->get(UC_X86_REG_CS), engine_->get(UC_X86_REG_IP));
        // The mask keeps the reads inside memory_ when CS:IP lies near its end, which works as
        // long as memorySize is a power of two.
        for (uint32_t k = 0; k < 4; ++k) bytes.append(" ").append(hex(memory_[(at + k) & (memorySize - 1)], 2));
        fail(std::string("Unicorn stopped: ") + uc_strerror(err) + ", bytes" + bytes);
    } else if (!terminated_ && !stopped_) {
        const uint32_t at = linear(engine_->get(UC_X86_REG_CS), engine_->get(UC_X86_REG_IP));
        // After HLT the instruction pointer stands past it, so the byte before is looked at; F4h
        // is HLT's opcode.
        const bool halted = at > 0 && memory_[at - 1] == 0xF4;
        fail(halted ? "HLT: the program stopped without terminating" : "the program stopped without terminating");
    }
    result.terminated = terminated_;
    result.failure = failure_;
    result.instructions = instructions_;
    result.resizes = resizes_;
    result.lowestStack = lowestStack_;
    result.criticalErrors = criticalErrors_;
    result.breaks = breaks_;
    return result;
}

void DosMachine::storeOutside(uint32_t address) {
    // An INT 24h handler runs on DOS's stack, so its pushes land outside the program; they are let
    // through while the error is open and just between the stack's two bounds.
    if (critical_.active && address >= linear(dosSegment, dosStackBottom) && address < linear(dosSegment, dosStackTop))
        return;
    fail("a store to " + hex(address, 5) + "h, outside the program's segment and video memory");
}

uint16_t DosMachine::cx() const {
    // Asks the emulator and not the copy in Engine, which is out of date between interrupts.
    uint32_t v = 0;
    uc_reg_read(engine_->uc, UC_X86_REG_CX, &v);
    return static_cast<uint16_t>(v);
}

void DosMachine::enterBlock(uint32_t address, uint32_t size) {
    const uint32_t start = linear(programSegment, blockStart), end = linear(programSegment, blockEnd);
    if (address == linear(dosSegment, dosReturnStub) && critical_.active) return;  // DOS's, not the program's
    // The whole stretch of code has to lie inside the block, not just its first byte.
    if (address < start || address + size > end) {
        fail("running code at " + hex(address, 5) + "h, outside the viewer block");
        return;
    }
    Block& b = blocks_[address - start];
    // An entry of the same size was decoded before and its count is used again. Another size at
    // the same address means the code is cut differently, so it is decoded afresh.
    if (b.size != size) {
        b = Block{size, 0};
        // Each instruction of the block, once: its count, and whether an 8086 has it.
        uint32_t at = address;
        while (at < address + size) {
            const char* newer = nullptr;
            const int length = instructionLength(memory_.get() + at, newer);
            if (length == 0) {
                // Unicorn emulates later processors and would run such an opcode, so it is turned
                // away here, before it executes.
                fail(std::string(newer) + " at " + hex(at, 5) + "h");
                return;
            }
            at += static_cast<uint32_t>(length);
            ++b.count;
        }
    }
    instructions_ += b.count;
    // The keyboard service and the DOS flush move budgetEnd_ on, so a loop that polls for keys may
    // run for long, while one that does not ends here.
    if (instructions_ > budgetEnd_)
        fail("ran " + std::to_string(options_.instructionBudget) + " instructions without looking at the keyboard");
}

void DosMachine::serveInterrupt(uint32_t number) {
    // Has to come first: the services read their arguments from the copy this fills.
    engine_->load();
    // The stack's depth is sampled at interrupts, and on the program's own segment alone: during a
    // critical error SS is DOS's, and SP says nothing about the program's stack.
    if (engine_->get(UC_X86_REG_SS) == programSegment)
        lowestStack_ = std::min(lowestStack_, engine_->get(UC_X86_REG_SP));
    switch (number) {
    case 0x10:
        serveVideo();
        return;
    case 0x16:
        serveKeyboard();
        return;
    case 0x1A:
        serveClock();
        return;
    case 0x21:
        serveDos();
        return;
    case dosReturnInterrupt:
        // Accepted from the stub in DOS's segment while a critical error is open; the same
        // interrupt from the program goes on to the failure at the end.
        if (engine_->get(UC_X86_REG_CS) == dosSegment && critical_.active) {
            answerCriticalError();
            return;
        }
        break;
    case 0x20:
        // INT 20h finds the program's prefix through CS, so CS has to stand on it. The return code
        // is 0.
        if (engine_->get(UC_X86_REG_CS) != programSegment) {
            fail("INT 20h with CS other than the program prefix's segment");
            return;
        }
        pc_.terminate(0);
        terminated_ = true;
        uc_emu_stop(engine_->uc);
        return;
    default:
        break;
    }
    fail("INT " + hex(number, 2) + "h" + exceptionName(number) + ", which the viewer does not use");
}

void DosMachine::serveVideo() {
    Engine& e = *engine_;
    const uint8_t ah = e.ah();
    // The functions served here whose display page is in BH. The scrolls are left out because
    // their BH is an attribute.
    const bool paged = ah == 0x02 || ah == 0x03 || ah == 0x09 || ah == 0x0E;
    if (paged && e.high(UC_X86_REG_BX) != 0) {
        fail(callName(0x10, ah) + " on display page " + hex(e.high(UC_X86_REG_BX), 2) + "h: the viewer uses page 0");
        return;
    }
    const uint16_t cx = e.get(UC_X86_REG_CX), dx = e.get(UC_X86_REG_DX);
    // The upper left corner from CH and CL, the lower right from DH and DL, row before column:
    // CX=0100h with DX=174Fh is rows 1 to 23, columns 0 to 79.
    const CellRect rect{static_cast<uint8_t>(cx >> 8), static_cast<uint8_t>(cx), static_cast<uint8_t>(dx >> 8),
                        static_cast<uint8_t>(dx)};
    switch (ah) {
    case 0x0F:
        // AH is the number of columns and AL the mode; on the next line BH becomes 0, the active
        // page, and BL stays.
        e.set(UC_X86_REG_AX, static_cast<uint16_t>(screenColumns << 8 | pc_.readVideoMode()));
        e.set(UC_X86_REG_BX, e.low(UC_X86_REG_BX));
        return;
    case 0x02:
        pc_.setCursor(static_cast<uint8_t>(dx >> 8), static_cast<uint8_t>(dx));
        e.set(UC_X86_REG_AX, junkWord);  // a BIOS keeps every register but AX
        return;
    case 0x03: {
        const CursorPosition c = pc_.readCursor();
        e.set(UC_X86_REG_DX, static_cast<uint16_t>(c.row << 8 | c.col));
        e.set(UC_X86_REG_CX, 0x0607);  // the cursor's scan lines
        return;
    }
    // What a BIOS may leave changed: AX after any call, BP after a scroll
    // (the IBM PC's own BIOS among them).
    case 0x06:
        // AL is the number of lines and BH the attribute of the rows the scroll clears.
        pc_.scrollUp(e.al(), e.high(UC_X86_REG_BX), rect);
        e.set(UC_X86_REG_AX, junkWord);
        e.set(UC_X86_REG_BP, junkWord);
        return;
    case 0x07:
        pc_.scrollDown(e.al(), e.high(UC_X86_REG_BX), rect);
        e.set(UC_X86_REG_AX, junkWord);
        e.set(UC_X86_REG_BP, junkWord);
        return;
    case 0x09:
        pc_.writeCharAttr(e.al(), e.low(UC_X86_REG_BX), cx);
        e.set(UC_X86_REG_AX, junkWord);
        return;
    case 0x0E:
        pc_.teletype(e.al());
        e.set(UC_X86_REG_AX, junkWord);
        return;
    default:
        fail(callName(0x10, ah) + ", which the viewer does not use");
    }
}

void DosMachine::serveKeyboard() {
    Engine& e = *engine_;
    // A look at the keyboard, by whichever function, starts a new instruction budget.
    budgetEnd_ = instructions_ + options_.instructionBudget;
    switch (e.ah()) {
    case 0x00: {
        const KeyEvent k = pc_.readKey();
        e.set(UC_X86_REG_AX, static_cast<uint16_t>(k.scanCode << 8 | k.character));
        return;
    }
    case 0x01: {
        const std::optional<KeyEvent> k = pc_.checkKey();
        // Zero set means that no key waits, and AX is then left alone. Otherwise AX has the form
        // it has for AH=00h, scan code above character: Enter is 1C0Dh.
        e.setFlag(flagZero, !k);
        if (k) e.set(UC_X86_REG_AX, static_cast<uint16_t>(k->scanCode << 8 | k->character));
        return;
    }
    default:
        fail(callName(0x16, e.ah()) + ", which the viewer does not use");
    }
}

void DosMachine::serveClock() {
    Engine& e = *engine_;
    if (e.ah() != 0x00) {
        fail(callName(0x1A, e.ah()) + ", which the viewer does not use");
        return;
    }
    const uint32_t t = pc_.readTicks();
    // The high word goes into CX and the low word into DX: a count of 00123456h gives 0012h and
    // 3456h.
    e.set(UC_X86_REG_CX, static_cast<uint16_t>(t >> 16));
    e.set(UC_X86_REG_DX, static_cast<uint16_t>(t));
    e.set(UC_X86_REG_AX, static_cast<uint16_t>(e.get(UC_X86_REG_AX) & 0xFF00));  // AL: midnight not passed
}

void DosMachine::serveDos() {
    Engine& e = *engine_;
    const uint8_t ah = e.ah(), al = e.al();
    const uint16_t ds = e.get(UC_X86_REG_DS), dx = e.get(UC_X86_REG_DX);
    const uint16_t bx = e.get(UC_X86_REG_BX), cx = e.get(UC_X86_REG_CX);
    std::vector<uint8_t> bytes;
    // An empty ax is for functions that return nothing in AX, which then keeps its value.
    auto succeed = [&](std::optional<uint16_t> ax) {
        if (ax) e.set(UC_X86_REG_AX, *ax);
        e.setFlag(flagCarry, false);
    };
    auto refuse = [&](uint16_t error) {
        e.set(UC_X86_REG_AX, error);
        e.setFlag(flagCarry, true);
    };
    // The order of the tests matters: ctrlCCalls_ goes up for the chosen function alone. With an
    // occurrence of 2, the first call is served and the second raises Ctrl+C unserved; when the
    // handler's IRET has that call made afresh, the count is 3 and it is served.
    if (options_.ctrlCOccurrence > 0 && ah == options_.ctrlCFunction && ++ctrlCCalls_ == options_.ctrlCOccurrence) {
        raiseBreak();
        return;
    }
    switch (ah) {
    case 0x09:
        if (!readString(ds, dx, '$', 0x10000, bytes)) {
            fail(callName(0x21, ah) + " with no '$' in the segment after DS:DX");
            return;
        }
        pc_.printString(bytes);
        // DOS leaves the '$' in AL, so AX comes back as 0924h.
        e.set(UC_X86_REG_AX, static_cast<uint16_t>(ah << 8 | '$'));
        return;
    case 0x0C:
        if (al != 0) {
            fail(callName(0x21, ah) + " AL=" + hex(al, 2) +
                 "h: a flush followed by a DOS key read, which the viewer does not use");
            return;
        }
        budgetEnd_ = instructions_ + options_.instructionBudget;
        pc_.flushKeyboard();
        return;
    case 0x3C:
    case 0x3D: {
        if (ah == 0x3C && cx != 0) {
            fail(callName(0x21, ah) + " with attributes CX=" + hex(cx, 4) + "h: the viewer makes plain files");
            return;
        }
        if (ah == 0x3D && al != 2) {
            fail(callName(0x21, ah) + " AL=" + hex(al, 2) + "h: the viewer opens for reading and writing (AL=2)");
            return;
        }
        if (!readString(ds, dx, 0, 128, bytes)) {
            fail(callName(0x21, ah) + " with no NUL within 128 bytes of the name at DS:DX");
            return;
        }
        const std::optional<int> handle = ah == 0x3C ? pc_.createFile(bytes) : pc_.openFile(bytes);
        if (!handle) {
            refuse(ah == 0x3C ? 5 : 2);  // access denied; file not found
            return;
        }
        // Later writes and closes bring the handle alone, while the options speak of file names;
        // this map joins the two.
        handleNames_[*handle] = std::string(bytes.begin(), bytes.end());
        succeed(static_cast<uint16_t>(*handle));
        return;
    }
    case 0x40: {
        bytes.resize(cx);
        for (uint16_t k = 0; k < cx; ++k) bytes[k] = memory_[linear(ds, static_cast<uint16_t>(dx + k))];
        // The PC gets the write before a failure is decided, so it sees failing writes too; what
        // the program is told follows below.
        pc_.writeFile(bx, bytes);
        const auto name = handleNames_.find(bx);
        if (name != handleNames_.end() && options_.deviceErrors.count(name->second) != 0) {
            raiseCriticalError();
            return;
        }
        // ShortCount answers as DOS does on a full disk: carry clear and AX less than CX, here 0.
        const bool falls = options_.writeFailure == WriteFailure::ShortCount && name != handleNames_.end() &&
                           options_.failingWrites.count(name->second) != 0;
        succeed(falls ? 0 : cx);
        return;
    }
    case 0x3E: {
        // A failed write is told to the program once: at the write, by a short count or INT 24h,
        // or else by the error from this close.
        const bool whole = pc_.closeFile(bx);
        const auto name = handleNames_.find(bx);
        const bool reported = options_.writeFailure == WriteFailure::ShortCount && name != handleNames_.end() &&
                              options_.failingWrites.count(name->second) != 0;
        const bool told = name != handleNames_.end() && options_.deviceErrors.count(name->second) != 0;
        // Comes after the last use of name, which it invalidates. The handle may stand for another
        // file next time.
        if (name != handleNames_.end()) handleNames_.erase(name);
        if (!whole && !reported && !told)
            refuse(0x1D);  // write fault
        else
            succeed(std::nullopt);
        return;
    }
    case 0x30:
        // The major version is the low byte, which DOS returns in AL, and the minor one the high
        // byte: 0003h is DOS 3.0.
        e.set(UC_X86_REG_AX, static_cast<uint16_t>(options_.dosVersion));
        e.set(UC_X86_REG_BX, 0);
        e.set(UC_X86_REG_CX, 0);
        return;
    case 0x25:
        if (al != 0x23 && al != 0x24) {
            fail(callName(0x21, ah) + " for INT " + hex(al, 2) + "h: the viewer sets only 23h and 24h");
            return;
        }
        // The harness writes the vector itself, since a store by the program into the vector table
        // would fail in storeOutside. raiseBreak and raiseCriticalError read it back through
        // vectorOf.
        memory_[al * 4u] = static_cast<uint8_t>(dx);
        memory_[al * 4u + 1] = static_cast<uint8_t>(dx >> 8);
        memory_[al * 4u + 2] = static_cast<uint8_t>(ds);
        memory_[al * 4u + 3] = static_cast<uint8_t>(ds >> 8);
        return;
    case 0x4A:
        if (e.get(UC_X86_REG_ES) != programSegment) {
            fail(callName(0x21, ah) + " on ES=" + hex(e.get(UC_X86_REG_ES), 4) + "h, not the program prefix's segment");
            return;
        }
        // BX is the size kept, in paragraphs; serveExecute takes the latest one to find where the
        // memory given back begins.
        resizes_.push_back(bx);
        succeed(std::nullopt);
        return;
    case 0x4B:
        serveExecute();
        return;
    case 0x4C:
        pc_.terminate(al);
        terminated_ = true;
        uc_emu_stop(e.uc);
        return;
    default:
        fail(callName(0x21, ah) + ", which the viewer does not use");
    }
}

// Checks the parameter block, lets the PC services run the command, then spoils the registers and
// the memory given back, so that a viewer relying on either after its return is caught.
void DosMachine::serveExecute() {
    Engine& e = *engine_;
    const std::string name = callName(0x21, 0x4B);
    if (e.al() != 0) {
        fail(name + " AL=" + hex(e.al(), 2) + "h: the viewer loads and executes (AL=0)");
        return;
    }
    if (resizes_.empty()) {
        fail(name + " before any 4Ah: DOS has no memory for the child while the program holds it all");
        return;
    }
    std::vector<uint8_t> path;
    if (!readString(e.get(UC_X86_REG_DS), e.get(UC_X86_REG_DX), 0, 128, path)) {
        fail(name + " with no NUL within 128 bytes of the path at DS:DX");
        return;
    }
    const uint16_t es = e.get(UC_X86_REG_ES), bx = e.get(UC_X86_REG_BX);
    // Reads a word of the parameter block at ES:BX: the environment at 0, the command tail's
    // offset and segment at 2 and 4, those of the two FCBs at 6 and 8 and at 10 and 12.
    auto word = [&](uint16_t at) {
        return static_cast<uint16_t>(memory_[linear(es, static_cast<uint16_t>(bx + at))] |
                                     memory_[linear(es, static_cast<uint16_t>(bx + at + 1))] << 8);
    };
    if (word(0) != 0) {
        fail(name + " with environment segment " + hex(word(0), 4) + "h: the child gets a copy of the viewer's (0)");
        return;
    }
    if (word(6) != 0x5C || word(8) != programSegment || word(10) != 0x6C || word(12) != programSegment) {
        fail(name + " with FCBs at " + hex(word(8), 4) + ":" + hex(word(6), 4) + " and " + hex(word(12), 4) + ":" +
             hex(word(10), 4) + ": the viewer passes its prefix's 5Ch and 6Ch");
        return;
    }
    const uint16_t tailSeg = word(4), tailOff = word(2);
    const uint8_t count = memory_[linear(tailSeg, tailOff)];
    std::vector<uint8_t> tail;
    // The count byte, that many characters and the carriage return after them: a tail of 7
    // characters makes 9 bytes.
    for (int k = 0; k < count + 2; ++k) tail.push_back(memory_[linear(tailSeg, static_cast<uint16_t>(tailOff + k))]);
    pc_.execute(path, tail);

    // What DOS and the child leave: no register but CS and IP kept, and the
    // memory given back written over.
    for (int reg :
         {UC_X86_REG_AX, UC_X86_REG_BX, UC_X86_REG_CX, UC_X86_REG_DX, UC_X86_REG_SI, UC_X86_REG_DI, UC_X86_REG_BP})
        e.set(reg, junkWord);
    // With SS changed too, the program has to reload SS and SP from data it can reach through CS;
    // a push before that stores into the ROM's range and fails.
    for (int reg : {UC_X86_REG_DS, UC_X86_REG_ES, UC_X86_REG_SS}) e.set(reg, junkSegment);
    e.set(UC_X86_REG_SP, 0x0100);
    e.setFlag(flagCarry, false);
    memory_[biosScreenRowsAt] = pc_.biosScreenRows();  // the child may have set another mode
    // A last resize to 1000h paragraphs keeps 64 KB from the prefix on; what lies from there up to
    // A0000h is written over.
    const uint32_t keptEnd = linear(programSegment, 0) + resizes_.back() * 16u;
    if (keptEnd < conventionalEnd) {
        std::memset(memory_.get() + keptEnd, junkByte, conventionalEnd - keptEnd);
        // The fill goes round the engine, which may still hold code translated from this range;
        // left there, the old code could run in place of the INT 3s.
        uc_ctl_remove_cache(e.uc, keptEnd, conventionalEnd);
    }
}

namespace {

// Compared by segment and offset, not by linear address, so two spellings of one address count as
// different.
struct FarPointer {
    uint16_t segment, offset;
    friend bool operator==(const FarPointer&, const FarPointer&) = default;
};

FarPointer vectorOf(const uint8_t* memory, uint32_t number) {
    // Offset before segment, low bytes first: 20 00 70 00 reads as 0070:0020.
    const uint8_t* v = memory + number * 4;
    return {static_cast<uint16_t>(v[2] | v[3] << 8), static_cast<uint16_t>(v[0] | v[1] << 8)};
}

}  // namespace

// Rather than return from the program's INT 21h, this points the processor at the program's INT
// 24h handler, on DOS's stack. answerCriticalError takes over when the handler's IRET reaches the
// stub, and settles how the INT 21h ends.
void DosMachine::raiseCriticalError() {
    Engine& e = *engine_;
    const FarPointer handler = vectorOf(memory_.get(), 0x24);
    if (handler == FarPointer{dosSegment, dosCriticalHandler}) {
        fail("a device's error during " + callName(0x21, 0x40) +
             " met DOS's own critical-error handler: \"Abort, Retry, Ignore, Fail?\" over the screen, the program "
             "having set none");
        return;
    }
    // Just for the first asking: after a Retry the error is still active, and starting over would
    // lose the count of retries.
    if (!critical_.active) {
        for (int k = 0; k < 14; ++k) critical_.registers[k] = e.get(savedRegisters[k]);
        critical_.active = true;
        critical_.retries = 0;
    }
    ++criticalErrors_;
    // DOS 2 gives no meaning to AH's bits 3-5: set here, so that a handler
    // that takes them for what DOS 3 allows is caught answering Fail.
    critical_.flagsAsked = static_cast<uint16_t>(criticalCharacterDevice | criticalWrite | criticalFailAllowed |
                                                 criticalRetryAllowed | criticalIgnoreAllowed);
    // DOS's stack as the handler finds it: the return to DOS, the program's
    // registers, the return from its INT 21h.
    const uint16_t* r = critical_.registers;  // AX BX CX DX SI DI BP DS ES SS SP CS IP FLAGS
    // The handler's IRET pops the first three words and so reaches the stub. The next nine are AX
    // to ES, and the last three the program's own IP, CS and flags.
    const uint16_t frame[15] = {dosReturnStub, dosSegment, r[13], r[0], r[1],  r[2],  r[3], r[4],
                                r[5],          r[6],       r[7],  r[8], r[12], r[11], r[13]};
    // Fifteen words are 30 bytes, so the handler starts with SP=2E2h.
    const uint16_t sp = static_cast<uint16_t>(dosStackTop - sizeof frame);
    for (size_t k = 0; k < std::size(frame); ++k) {
        memory_[linear(dosSegment, static_cast<uint16_t>(sp + 2 * k))] = static_cast<uint8_t>(frame[k]);
        memory_[linear(dosSegment, static_cast<uint16_t>(sp + 2 * k + 1))] = static_cast<uint8_t>(frame[k] >> 8);
    }
    // AH becomes B9h, the five bits together, and AL 0.
    e.set(UC_X86_REG_AX, static_cast<uint16_t>(critical_.flagsAsked << 8));
    e.set(UC_X86_REG_DI, errorNotReady);
    // BP:SI is the address of the device's header, in which a handler finds the device's name.
    e.set(UC_X86_REG_BP, dosSegment);
    e.set(UC_X86_REG_SI, dosDeviceHeader);
    e.set(UC_X86_REG_DS, dosSegment);
    e.set(UC_X86_REG_SS, dosSegment);
    e.set(UC_X86_REG_SP, sp);
    uint32_t flags = r[13] & ~0x0300u;  // IF and TF cleared, as by an INT
    uc_reg_write(e.uc, UC_X86_REG_EFLAGS, &flags);
    // Execution goes on at the handler once the hook returns.
    e.set(UC_X86_REG_CS, handler.segment);
    e.set(UC_X86_REG_IP, handler.offset);
}

void DosMachine::answerCriticalError() {
    Engine& e = *engine_;
    // Read before the loop below puts the program's own AX back.
    const uint8_t answer = e.al();
    const uint16_t* r = critical_.registers;
    // From DOS 3.0 on the handler must keep SS, SP, DS, BX, CX and DX.
    if (e.get(UC_X86_REG_SP) != dosStackTop - 24 || e.get(UC_X86_REG_DS) != dosSegment ||
        e.get(UC_X86_REG_BX) != r[1] || e.get(UC_X86_REG_CX) != r[2] || e.get(UC_X86_REG_DX) != r[3]) {
        // The SP expected is 2E8h: the 2E2h the handler began with and the six bytes its IRET
        // popped.
        fail("the critical-error handler came back to DOS with SP, DS, BX, CX or DX changed");
        return;
    }
    // Back to the program's state at its INT 21h, stack and flags included. The saved IP is
    // already past that instruction, so the program goes on behind it.
    for (int k = 0; k < 14; ++k) {
        uint32_t v = r[k];
        uc_reg_write(e.uc, savedRegisters[k], &v);
    }
    // The loop wrote past the copy in Engine, so the copy is filled again before it is used.
    e.load();
    const bool dos3 = (options_.dosVersion & 0xFF) >= 3;
    // Before DOS 3 there is no Fail and Ignore is let through; from DOS 3 on both depend on the
    // bits offered in AH.
    const bool failAllowed = dos3 && (critical_.flagsAsked & criticalFailAllowed) != 0;
    const bool ignoreAllowed = !dos3 || (critical_.flagsAsked & criticalIgnoreAllowed) != 0;
    switch (answer) {
    case 0:  // Ignore: the call goes on as if it had worked
        if (ignoreAllowed) {
            critical_.active = false;
            // CX, the number of bytes asked for, comes back as the number written.
            e.set(UC_X86_REG_AX, r[2]);
            e.setFlag(flagCarry, false);
            return;
        }
        [[fallthrough]];  // DOS 3 takes a refused Ignore as Fail
    case 3:
        if (failAllowed) {
            critical_.active = false;
            e.set(UC_X86_REG_AX, errorFailedByHandler);
            e.setFlag(flagCarry, true);
            return;
        }
        fail("the critical-error handler answered Fail, which DOS " + std::to_string(options_.dosVersion & 0xFF) +
             " does not allow: DOS ended the program");
        return;
    case 1:
        // The first error and seven retries call the handler eight times; its eighth Retry ends
        // the run.
        if (++critical_.retries >= mostRetries) {
            fail("the critical-error handler answered Retry " + std::to_string(mostRetries) +
                 " times over a device that stays in error");
            return;
        }
        // critical_.active is still true, which keeps the saved registers and the count. The write
        // itself is not given to the PC again.
        raiseCriticalError();
        return;
    case 2:
        fail("the critical-error handler answered Abort: DOS ended the program");
        return;
    default:
        fail("the critical-error handler answered AL=" + hex(answer, 2) + "h, which DOS does not know");
    }
}

void DosMachine::raiseBreak() {
    Engine& e = *engine_;
    static constexpr uint8_t echo[] = {'^', 'C', '\r', '\n'};
    // The echo goes to the PC like a string the program prints, before the handler gets control.
    pc_.printString(echo);
    ++breaks_;
    const FarPointer handler = vectorOf(memory_.get(), 0x23);
    if (handler == FarPointer{dosSegment, dosBreakHandler}) {
        fail("Ctrl+C during " + callName(0x21, e.ah()) + ": DOS ended the program, which set no INT 23h handler");
        return;
    }
    // INT 23h on the program's stack, returning to the INT 21h instruction
    // itself: a handler that returns by IRET has the call made afresh.
    const uint16_t ss = e.get(UC_X86_REG_SS);
    // Room for three words on the program's own stack; unlike INT 24h there is no change to DOS's.
    const uint16_t sp = static_cast<uint16_t>(e.get(UC_X86_REG_SP) - 6);
    uint32_t flags = 0;
    uc_reg_read(e.uc, UC_X86_REG_EFLAGS, &flags);
    // INT 21h is two bytes long: with the instruction at 0200h, IP reads 0202h here and 0200h is
    // put on the stack.
    const uint16_t frame[3] = {static_cast<uint16_t>(e.get(UC_X86_REG_IP) - 2), e.get(UC_X86_REG_CS),
                               static_cast<uint16_t>(flags)};
    for (size_t k = 0; k < 3; ++k) {
        memory_[linear(ss, static_cast<uint16_t>(sp + 2 * k))] = static_cast<uint8_t>(frame[k]);
        memory_[linear(ss, static_cast<uint16_t>(sp + 2 * k + 1))] = static_cast<uint8_t>(frame[k] >> 8);
    }
    e.set(UC_X86_REG_SP, sp);
    // The handler starts with interrupts and single step off, as after an INT, while the copy on
    // the stack has the flags as they were.
    flags &= ~0x0300u;
    uc_reg_write(e.uc, UC_X86_REG_EFLAGS, &flags);
    e.set(UC_X86_REG_CS, handler.segment);
    e.set(UC_X86_REG_IP, handler.offset);
}

// The byte comes from the PC services, so they decide what a loop that waits on the status port
// sees. On a refused read FFh merely fills the place, as the run has failed.
uint32_t DosMachine::servePortRead(uint32_t port, int size) {
    if ((port != colourStatusPort && port != monoStatusPort) || size != 1) {
        fail("IN of " + std::to_string(size * 8) + " bits from port " + hex(port, 4) +
             "h: the viewer reads only the status port, a byte at a time");
        return 0xFF;
    }
    return pc_.readPort(static_cast<uint16_t>(port));
}

void DosMachine::videoStore(uint32_t address, int size, uint64_t value) {
    const uint16_t segment = address >= colourStart ? colourVideoSegment : monoVideoSegment;
    const uint32_t base = address >= colourStart ? colourStart : videoStart;
    // The PC takes whole cells, so a lone byte is joined with the cell's other half from the
    // screen: 07h stored at B8001h beside an 'A' becomes the word 0741h at offset 0.
    auto storeByte = [&](uint32_t at, uint8_t b) {
        const uint32_t offset = at - base;
        const uint32_t cell = offset / 2;
        // The cell's other byte as the screen holds it.
        uint8_t other = 0;
        // Past the last cell the screen has no other half to give, and it is taken as 0.
        if (cell < static_cast<uint32_t>(TextScreen::cellCount)) {
            const Cell c = screen_.cells()[cell];
            other = offset % 2 == 0 ? c.attribute : c.character;
        }
        const uint16_t word =
            offset % 2 == 0 ? static_cast<uint16_t>(other << 8 | b) : static_cast<uint16_t>(b << 8 | other);
        pc_.storeVideoWord(segment, static_cast<uint16_t>(offset & ~1u), word);
    };
    // A word at an even offset is one cell, character in the low byte and attribute in the high
    // one, and is passed on whole.
    if (size == 2 && (address - base) % 2 == 0) {
        pc_.storeVideoWord(segment, static_cast<uint16_t>(address - base), static_cast<uint16_t>(value));
    } else if (size == 1 || size == 2) {
        // A word at an odd offset touches two cells, the attribute of one and the character of the
        // next, so it goes byte by byte, the low byte to the lower address.
        for (int k = 0; k < size; ++k)
            storeByte(address + static_cast<uint32_t>(k), static_cast<uint8_t>(value >> (8 * k)));
    } else {
        fail("a store of " + std::to_string(size) + " bytes to video memory");
    }
}

}  // namespace selfdoc::harness
