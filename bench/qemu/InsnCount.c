/* A qemu-user TCG plugin that counts the guest instructions a program
   executes, for comparing builds for different processors under emulation
   (bench/qemu/insns-per-frame.sh). At exit it prints two totals: the
   instructions of the program's own code ("program: N", every block that
   qemu finds a symbol of the executable for) and those of the shared
   libraries it calls ("libraries: N": FFTW, the C library...), whose cost
   may differ between runs (FFTW measures its plans).
   Debian's qemu-user supports plugins but ships none, and no header for them:
   the few declarations needed are those of QEMU's plugin API, version 1
   (include/qemu/qemu-plugin.h), which QEMU 4.2 to 8 keep unchanged. */
#include <inttypes.h>
#include <stddef.h>
#include <stdio.h>

typedef uint64_t qemu_plugin_id_t;
struct qemu_info_t;
struct qemu_plugin_tb;
struct qemu_plugin_insn;
enum qemu_plugin_op { QEMU_PLUGIN_INLINE_ADD_U64 };
typedef void (*qemu_plugin_vcpu_tb_trans_cb_t) (qemu_plugin_id_t id, struct qemu_plugin_tb* tb);
typedef void (*qemu_plugin_udata_cb_t) (qemu_plugin_id_t id, void* userdata);

void qemu_plugin_register_vcpu_tb_trans_cb (qemu_plugin_id_t id, qemu_plugin_vcpu_tb_trans_cb_t cb);
void qemu_plugin_register_vcpu_tb_exec_inline (struct qemu_plugin_tb* tb, enum qemu_plugin_op op, void* ptr, uint64_t imm);
size_t qemu_plugin_tb_n_insns (const struct qemu_plugin_tb* tb);
struct qemu_plugin_insn* qemu_plugin_tb_get_insn (const struct qemu_plugin_tb* tb, size_t index);
const char* qemu_plugin_insn_symbol (const struct qemu_plugin_insn* insn);
void qemu_plugin_register_atexit_cb (qemu_plugin_id_t id, qemu_plugin_udata_cb_t cb, void* userdata);
void qemu_plugin_outs (const char* string);

__attribute__ ((visibility ("default"))) int qemu_plugin_version = 1;

/* Counters for all threads: the renderer's audio work runs on one thread,
   and the inline addition is not atomic. */
static uint64_t inProgram, inLibraries;

static void translated (qemu_plugin_id_t id, struct qemu_plugin_tb* tb)
{
    (void) id;
    const size_t count = qemu_plugin_tb_n_insns (tb);
    if (count == 0)
        return;
    const int known = qemu_plugin_insn_symbol (qemu_plugin_tb_get_insn (tb, 0)) != NULL;
    qemu_plugin_register_vcpu_tb_exec_inline (tb, QEMU_PLUGIN_INLINE_ADD_U64, known ? &inProgram : &inLibraries, count);
}

static void finished (qemu_plugin_id_t id, void* userdata)
{
    (void) id;
    (void) userdata;
    char lines[96];
    snprintf (lines, sizeof lines, "program: %" PRIu64 "\nlibraries: %" PRIu64 "\n", inProgram, inLibraries);
    qemu_plugin_outs (lines);
}

__attribute__ ((visibility ("default"))) int qemu_plugin_install (qemu_plugin_id_t id, const struct qemu_info_t* info, int argc,
                                                                char** argv)
{
    (void) info;
    (void) argc;
    (void) argv;
    qemu_plugin_register_vcpu_tb_trans_cb (id, translated);
    qemu_plugin_register_atexit_cb (id, finished, NULL);
    return 0;
}
