// Fuzz target: the input is a program of calls into the public entry points, and every
// call's result is checked against what the library promises a host that cannot trust its
// media: known result codes only, never a byte past the output room, output in whole
// samples and frames, OutputInfo written exactly when a frame was converted, input read
// only inside the buffer given, a failed allocation always reported, every block given
// back at Uninit. A broken promise aborts, so libFuzzer (or the replay driver) reports it.
//
// Program format (tests/fuzz/README.md has the details and make_corpus.py writes seeds):
// a sequence of operations, each an opcode byte (taken modulo kOps) and its arguments;
// missing bytes read as 0. Set ZU_FUZZ_TRACE=1 to print each operation as it runs.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fuzz/api_ops.h"
#include "fuzz/fuzz_table.h"
#include "fuzz/program.h"

namespace zufuzz {
namespace {

// Operations per program; enough for long streams, few enough to keep runs fast.
constexpr int kMaxOps = 200;

void run(Program &p, Session &s) {
    for (int op = 0; op < kMaxOps && !p.done(); ++op) {
        s.op = op;
        run_op(p, s);
    }
    finish(s);
}

}  // namespace
}  // namespace zufuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
    zufuzz::table::reset();
    zufuzz::Program program(data, size);
    zufuzz::Session session;
    session.trace = std::getenv("ZU_FUZZ_TRACE") != nullptr;
    zufuzz::run(program, session);
    return 0;
}
