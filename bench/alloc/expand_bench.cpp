// Allocations and time of the macros through their C entry points, on inputs in the
// wire form the Rust side hands over (Rust text lexed with our lexer, every token with
// its own span as the compiler gives it, then encoded).
//
// - entry_100k/expand: `#[entry]` on a function whose body holds 100,000 statements,
//   the whole expansion (decode, macro, encode) through `tolvane_entry`;
//   entry_100k/decode_encode: decoding the same two inputs and encoding the item
//   again, the least any expansion must do. After the runs the program prints the
//   allocations of both and their ratio.
// - typical/<attribute>: one expansion of each attribute on a typical handler.
//
// Allocations are counted by replacing the global operator new and delete of this
// program; counters `allocs` and `bytes` are per expansion.
#include "macro_bridge/lexer.hpp"
#include "macro_bridge/bridge.hpp"
#include "macro_bridge/wire.hpp"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <string_view>

// ---------------------------------------------------------------------------------
// Counting allocator.

namespace {
// Running totals that only grow and are not reset, so a measurement is the difference of two
// readings. Relaxed order is enough because no other data is published through them.
std::atomic<std::size_t> g_allocs{0};
std::atomic<std::size_t> g_bytes{0};

// Counts before it allocates, so a request that fails is counted too, and counts the size asked
// for, not the size after rounding. An `align` of 0 comes from the forms without an alignment and
// takes the malloc branch. Failure is a null result, which the nothrow forms pass on as it is.
void* counted_alloc(std::size_t n, std::size_t align = 0) noexcept {
    g_allocs.fetch_add(1, std::memory_order_relaxed);
    g_bytes.fetch_add(n, std::memory_order_relaxed);
    // malloc(0) may return null, which the throwing forms would take for exhausted memory. The
    // byte counter has already taken the 0.
    if (n == 0) n = 1;
    if (align <= alignof(std::max_align_t)) return std::malloc(n);
    // The size is rounded up to a multiple of the alignment, as aligned_alloc asks: n = 100 with
    // align = 64 gives 163 / 64 * 64 = 128.
    return std::aligned_alloc(align, (n + align - 1) / align * align);
}

void* counted_alloc_or_throw(std::size_t n, std::size_t align = 0) {
    if (void* p = counted_alloc(n, align)) return p;
    throw std::bad_alloc();
}
} // namespace

// The array, aligned and nothrow forms are replaced together with the plain one, so that they
// share the counters and every block comes from malloc or aligned_alloc, which the deletes below
// rely on.
void* operator new(std::size_t n) { return counted_alloc_or_throw(n); }
void* operator new[](std::size_t n) { return counted_alloc_or_throw(n); }
void* operator new(std::size_t n, std::align_val_t a) { return counted_alloc_or_throw(n, static_cast<std::size_t>(a)); }
void* operator new[](std::size_t n, std::align_val_t a) { return counted_alloc_or_throw(n, static_cast<std::size_t>(a)); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return counted_alloc(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return counted_alloc(n); }
void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
    return counted_alloc(n, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
    return counted_alloc(n, static_cast<std::size_t>(a));
}
// free takes blocks of malloc and of aligned_alloc alike, so the size and alignment arguments can
// be ignored. Releases are not counted: the counters tell what was requested, not what is live.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }

// ---------------------------------------------------------------------------------
// The C entry points of both plug-ins.

using EntryPoint = void (*)(const std::uint8_t*, std::size_t, const std::uint8_t*, std::size_t, mb_buffer*) noexcept;
extern "C" {
void tolvane_entry(const std::uint8_t*, std::size_t, const std::uint8_t*, std::size_t, mb_buffer*) noexcept;
void tolvane_exception(const std::uint8_t*, std::size_t, const std::uint8_t*, std::size_t, mb_buffer*) noexcept;
void tolvane_interrupt(const std::uint8_t*, std::size_t, const std::uint8_t*, std::size_t, mb_buffer*) noexcept;
void tolvane_pre_init(const std::uint8_t*, std::size_t, const std::uint8_t*, std::size_t, mb_buffer*) noexcept;
void ostrel_asm_cfg(const std::uint8_t*, std::size_t, const std::uint8_t*, std::size_t, mb_buffer*) noexcept;
}

namespace {

// Two encoded inputs sharing one span table, as one expansion's are.
struct Inputs {
    std::string args;
    std::string item;
};

// Records the spans of `source` in `table` while lexing. Text that does not lex ends the program
// with status 2, which keeps a broken benchmark input apart from the status 1 that main returns.
std::string encode(std::string_view source, mb::SpanTable& table) {
    auto ts = mb::lex(source, &table);
    if (!ts.ok()) {
        std::fprintf(stderr, "benchmark input does not lex: %s\n", ts.error().message().c_str());
        std::exit(2);
    }
    return mb::encode_stream(ts.value()).value();
}

Inputs make_inputs(std::string_view args, std::string_view item) {
    // Both texts are lexed against this one table. It ends with the function; what the caller
    // keeps is the encoded bytes alone.
    mb::SpanTable table;
    Inputs in;
    in.args = encode(args, table);
    in.item = encode(item, table);
    return in;
}

const std::uint8_t* bytes(const std::string& s) { return reinterpret_cast<const std::uint8_t*>(s.data()); }

// One expansion; returns the answer's status byte (0: tokens, 1: failure text).
int expand(EntryPoint fn, const Inputs& in) {
    // Starts empty, so an entry point that writes no answer shows as status -1, apart from the 0
    // and 1 of a real answer.
    mb_buffer out{nullptr, 0};
    fn(bytes(in.args), in.args.size(), bytes(in.item), in.item.size(), &out);
    int status = out.data && out.len > 0 ? out.data[0] : -1;
    benchmark::DoNotOptimize(out.data);
    // Freed within the measured call, so memory does not pile up over the iterations; the cost of
    // freeing is part of the expansion's time. The status byte has to be read before this.
    mb_buffer_free(out.data);
    return status;
}

// Decoding both inputs and encoding the item again.
void decode_encode(const Inputs& in) {
    // The arguments are decoded although nothing reads them afterwards, because an expansion has
    // to decode both inputs. The item takes the place of the macro's output in the encoding step.
    auto args = mb::decode_stream(bytes(in.args), in.args.size());
    auto item = mb::decode_stream(bytes(in.item), in.item.size());
    if (!args.ok() || !item.ok()) std::abort();
    std::string out = mb::encode_stream(item.value()).value();
    benchmark::DoNotOptimize(out.data());
}

const Inputs& entry_100k() {
    // Built on the first call and then kept, so both benchmarks and the report in main work on the
    // same bytes. Callers fetch it before they read the counters, because building it allocates a
    // great deal.
    static const Inputs in = [] {
        std::string item = "fn main() -> ! {\n    static mut COUNT: u32 = 0;\n";
        // For i = 7 this adds `let _x7 = (*COUNT, 7u32);`. Each statement has its own name and
        // number and uses the static declared at the top.
        for (int i = 0; i < 100000; ++i) item += "    let _x" + std::to_string(i) + " = (*COUNT, " + std::to_string(i) + "u32);\n";
        item += "    loop {}\n}\n";
        return make_inputs("", item);
    }();
    return in;
}

constexpr std::string_view typical_entry = R"(
/// The program.
#[allow(unused_variables)]
fn main() -> ! {
    static mut COUNT: u32 = 0;
    static mut BUFFER: [u8; 64] = [0; 64];
    let limit = 10u8;
    *COUNT += 1;
    BUFFER[0] = limit;
    loop {}
}
)";
constexpr std::string_view typical_exception = R"(
#[allow(unused_variables)]
fn SysTick() {
    static mut TICKS: u32 = 0;
    static mut LAST: u32 = 0;
    *TICKS = TICKS.wrapping_add(1);
    *LAST = *TICKS;
}
)";
constexpr std::string_view typical_interrupt = R"(
#[allow(unused_variables)]
fn UART0() {
    static mut RECEIVED: usize = 0;
    static mut BUFFER: [u8; 16] = [0; 16];
    let byte = 0x41u8;
    BUFFER[*RECEIVED % 16] = byte;
    *RECEIVED += 1;
}
)";
constexpr std::string_view typical_pre_init = R"(
unsafe fn before_main() {
    let ram = 0x2000_0000 as *mut u32;
    ram.write_volatile(0);
    core::sync::atomic::compiler_fence(core::sync::atomic::Ordering::SeqCst);
}
)";
constexpr std::string_view typical_asm_cfg = R"(
/// Waits for the next interrupt.
#[inline]
pub fn wait_for_interrupt() -> u32 {
    let mut n = 0u32;
    unsafe { core::arch::asm!("wfi", inout("r0") n) };
    n
}
)";

void report_allocations(benchmark::State& state, std::size_t allocs, std::size_t bytes) {
    // kAvgIterations divides by the number of iterations when the result is shown: 3000
    // allocations over 1000 iterations appear as 3.
    state.counters["allocs"] = benchmark::Counter(static_cast<double>(allocs), benchmark::Counter::kAvgIterations);
    state.counters["bytes"] = benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
}

template <class F>
void run_counted(benchmark::State& state, F&& f) {
    std::size_t allocs0 = g_allocs.load(), bytes0 = g_bytes.load();
    for (auto _ : state) f();
    // The differences are computed before report_allocations runs, so what its counters allocate
    // stays out of the figures.
    report_allocations(state, g_allocs.load() - allocs0, g_bytes.load() - bytes0);
}

void expand_or_skip(benchmark::State& state, EntryPoint fn, const Inputs& in) {
    // One expansion ahead of the measured loop checks the answer, since the loop drops the status
    // and would otherwise time the making of a failure text. Work done once on a first call also
    // falls outside the figures.
    if (expand(fn, in) != 0) {
        state.SkipWithError("the expansion did not answer tokens");
        return;
    }
    run_counted(state, [&] { expand(fn, in); });
}

void BM_entry_100k_expand(benchmark::State& state) { expand_or_skip(state, tolvane_entry, entry_100k()); }
void BM_entry_100k_decode_encode(benchmark::State& state) {
    const Inputs& in = entry_100k();
    run_counted(state, [&] { decode_encode(in); });
}
// MinTime is in seconds. One iteration handles the whole large input, so a short run would average
// over few of them.
BENCHMARK(BM_entry_100k_expand)->Name("entry_100k/expand")->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_entry_100k_decode_encode)->Name("entry_100k/decode_encode")->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_typical(benchmark::State& state, EntryPoint fn, std::string_view args, std::string_view item) {
    // The library may call this function several times with different iteration counts. The inputs
    // are then made anew, but before run_counted reads the counters.
    const Inputs in = make_inputs(args, item);
    expand_or_skip(state, fn, in);
}
BENCHMARK_CAPTURE(BM_typical, entry, tolvane_entry, "", typical_entry)->Name("typical/entry");
BENCHMARK_CAPTURE(BM_typical, exception, tolvane_exception, "", typical_exception)->Name("typical/exception");
BENCHMARK_CAPTURE(BM_typical, interrupt, tolvane_interrupt, "", typical_interrupt)->Name("typical/interrupt");
BENCHMARK_CAPTURE(BM_typical, pre_init, tolvane_pre_init, "", typical_pre_init)->Name("typical/pre_init");
// The one sample with attribute arguments, a cfg predicate; the other four pass empty text.
BENCHMARK_CAPTURE(BM_typical, asm_cfg, ostrel_asm_cfg, R"(all(target_arch = "arm", target_os = "none"))",
                  typical_asm_cfg)
    ->Name("typical/asm_cfg");

// Allocations of one call of `f`.
template <class F>
std::pair<std::size_t, std::size_t> count_once(F&& f) {
    // Runs `f` once outside the library's loop, so the result is a whole count and not an average
    // over iterations.
    std::size_t allocs0 = g_allocs.load(), bytes0 = g_bytes.load();
    f();
    return {g_allocs.load() - allocs0, g_bytes.load() - bytes0};
}

} // namespace

int main(int argc, char** argv) {
    // Initialize takes the flags it knows out of argv, so it has to run before the check for what
    // is left over.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // If a filter left out the 100k benchmarks, the input is built here. That must happen before
    // count_once reads the counters, or building it would be charged to the expansion.
    const Inputs& in = entry_100k();
    int status = -1;
    auto [ea, eb] = count_once([&] { status = expand(tolvane_entry, in); });
    auto [da, db] = count_once([&] { decode_encode(in); });
    std::printf("\n#[entry] on a body of 100,000 statements (input %zu bytes of wire format):\n", in.item.size());
    std::printf("  expansion (status %d): %10zu allocations %12zu bytes\n", status, ea, eb);
    std::printf("  decode + encode:      %10zu allocations %12zu bytes\n", da, db);
    // The casts keep the fraction: 3 allocations against 2 print as 1.50, where integer division
    // would give 1.
    std::printf("  ratio:                %10.2f             %12.2f       (target: at most 2)\n",
                static_cast<double>(ea) / static_cast<double>(da), static_cast<double>(eb) / static_cast<double>(db));
    // The exit status tells whether the expansion answered tokens. A ratio above the printed
    // target does not change it.
    return status == 0 ? 0 : 1;
}
