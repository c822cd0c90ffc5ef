/*
 * Defines the shared state and copies from it the access settings for the register being handled.
 * The copy does not follow later changes to g.
 */
#include "state/state.h"

State g;

RegisterReach reach_in_force() {
    RegisterReach r;
    r.mode = g.reg_mode;
    r.index_io_port = g.index_io_port;
    r.data_io_port = g.data_io_port;
    r.base = g.base;
    r.width = g.port_width_bits;
    r.reg_width = g.reg_width;
    r.byte = g.reg_byte;
    r.cpu = g.msr_cpu;
    r.membase = g.membase;
    r.membar = g.membar;
    r.membar_size = g.membar_size;
    r.pci_chosen = g.pci_chosen;
    r.function = g.pci_function;
    r.function_offsets = g.function_offsets;
    r.read_again = g.read_again;
    r.trace_ports = g.debugO && !g.skip;
    r.trace_sequences = g.debugP && !g.skip;
    r.drop_index_writes = g.debugN && !g.skip;
    // in_sequence is not set here and keeps its default, false.
    return r;
}
