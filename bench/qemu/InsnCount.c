/* A qemu-user TCG plugin that counts the guest instructions a program
   executes and prints the total at exit ("instructions: N"), for comparing
   builds for different processors under emulation (bench/qemu/insns-per-frame.sh).
   Debian's qemu-user supports plugins but ships none, and no header for them:
   the few declarations needed are those of QEMU's plugin API, version 1
   (include/qemu/qemu-plugin.h), which QEMU 4.2 to 8 keep unchanged. */
#include <inttypes.h>
#include <stddef.h>
#include <stdio.h>

typedef uint64_t qemu_plugin_id_t;
struct qemu_info_t;
struct qemu_plugin_tb;
enum qemu_plugin_op { QEMU_PLUGIN_INLINE_ADD_U64 };
typedef void (*qemu_plugin_vcpu_tb_trans_cb_t) (qemu_plugin_id_t id, struct qemu_plugin_tb* tb);
typedef void (*qemu_plugin_udata_cb_t) (qemu_plugin_id_t id, void* userdata);

void qemu_plugin_register_vcpu_tb_trans_cb (qemu_plugin_id_t id, qemu_plugin_vcpu_tb_trans_cb_t cb);
void qemu_plugin_register_vcpu_tb_exec_inline (struct qemu_plugin_tb* tb, enum qemu_plugin_op op, void* ptr, uint64_t imm);
size_t qemu_plugin_tb_n_insns (const struct qemu_plugin_tb* tb);
void qemu_plugin_register_atexit_cb (qemu_plugin_id_t id, qemu_plugin_udata_cb_t cb, void* userdata);
void qemu_plugin_outs (const char* string);

__attribute__ ((visibility ("default"))) int qemu_plugin_version = 1;

/* One counter for all threads: the renderer's audio work runs on one thread,
   and the inline addition is not atomic. */
static uint64_t executed;

static void translated (qemu_plugin_id_t id, struct qemu_plugin_tb* tb)
{
    (void) id;
    qemu_plugin_register_vcpu_tb_exec_inline (tb, QEMU_PLUGIN_INLINE_ADD_U64, &executed, qemu_plugin_tb_n_insns (tb));
}

static void finished (qemu_plugin_id_t id, void* userdata)
{
    (void) id;
    (void) userdata;
    char line[64];
    snprintf (line, sizeof line, "instructions: %" PRIu64 "\n", executed);
    qemu_plugin_outs (line);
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
