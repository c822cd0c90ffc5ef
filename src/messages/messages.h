// Every message the program writes to a user, in one table: an identifier,
// the German text (code page 437) with numbered places %1 to %9 for its
// arguments, and the exit code where it ends the program. A second language
// would be a second column of texts.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <utility>

enum class Msg : uint16_t {
    // --- the ends of a run
    Ok,
    CheckOneFinding,
    CheckFindings,
    NoDifference,
    DiffFound,
    FileNotFound,
    FileNestedTooDeep,
    HexNumberError,
    ValueNegative,
    BitValueChars,
    BitValueTooLong,
    ValueTooWide,
    NumberError,
    UnknownOpcode,
    MacroError,
    MacroTooManyPorts,
    BitNumberError,
    TooManyConditions,
    EndifWithoutIf,
    MacroNotFound,
    RegisterNotFound,
    ValueNotWritten,
    ReadbackDiffers,
    WrongCondition,
    MacroDefinitionError,
    MacroNestedTooDeep,
    VariantMacroError,
    MissingVariable,
    UndefinedVariable,
    MacroInVirtualMode,
    BigloadInVirtualMode,
    UnknownLink,
    ExpressionError,
    UnknownFunction,
    InternalError,
    InternalNoMemory,
    InternalUnknown,
    JournalRefused,
    UndoBoundElsewhere,
    UndoRefused,
    CaptureRefused,
    UnknownOption,
    PciChoiceBad,
    PciDomainOnly0,
    PciNotPciFile,
    IndexBeyondConfigSpace,
    PciNoFunction,
    DiffWritesNothing,
    SignalEnd,
    MemBeyond64Bits,
    MemNotAligned,
    BarNeedsPci,
    BarNumber,
    OptionTwice,
    CpuListUnreadable,
    CpuListExpected,
    CpuNumberExpected,
    CpuNotOnline,
    UndoWrittenFor,
    CpusDifferOne,
    CpusDiffer,
    CauseIsLink,
    CauseNotRegular,
    CauseNotWritable,
    // --- the real machine's refusals, and their causes
    RegisterName,
    RegisterWidth,
    PortRefused,
    PciNotWritten,
    MsrNotWritten,
    MsrNotReadable,
    MsrNotReadableRights,
    Cr0NotReachable,
    WbinvdNotRunnable,
    InvdNotRunnable,
    PciWarning,
    PciUnreadable,
    PciUnreadableFrom,
    PciNoDataFrom,
    CausePciHeaderOnly,
    CauseFileShort,
    CauseBytesTaken,
    CauseNoCpu,
    CauseCpuOffline,
    CauseCpuNoDevice,
    CauseNoMsrModule,
    CauseNoMsrs,
    CauseNoSuchMsr,
    CauseMsrRefused,
    CauseMsrWritesLocked,
    CauseLockdown,
    CauseNoRoot,
    CauseNoPortIo,
    CauseErrno,
    // --- machine, state and trace files of the simulated PC
    MachineFileLine,
    WholeFileProblem,
    NamedFileProblem,
    ReadNotRegular,
    ReadTooBig,
    ReadUnreadable,
    TomlSyntax,
    MachineUnknownKey,
    MachineBadValue,
    MachineBadKey,
    MachineBadCr0,
    ConfigOutsideFolder,
    DumpSecondHeading,
    DumpRowWithoutBytes,
    DumpBadByte,
    PciAllNeedsHeadings,
    PciNoBytes,
    PciNoDomain0,
    PciFunctionMissing,
    PortTwice,
    PciAddressTwice,
    MemoryOverlap,
    MachineNoSuchCpu,
    TraceNotWritable,
    StateNotWritable,
    StateRefused,
    TraceRefused,
    StateNotLockable,
    StateBusy,
    StateBadLine,
    Count
};

struct Message {
    Msg id;
    const char* text;
    uint16_t code;  // the exit code of a fatal end; 0 where the run goes on
};

// The text of id with its places filled by args, in one pass: an argument's
// own '%' stays as it is.
std::string message(Msg id, std::initializer_list<std::string_view> args = {});
uint16_t exit_code(Msg id);
// The text of id before and after its one place, taken without allocating
// (an internal error is told when memory may have run out).
std::pair<std::string_view, std::string_view> message_around(Msg id);
// The whole table, in the order of Msg.
std::span<const Message> message_table();
