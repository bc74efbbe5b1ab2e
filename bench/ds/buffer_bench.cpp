// Typed buffer access against a plain vector with memcpy, and digest
// throughput.
#include "buffers/buffer.h"
#include "buffers/crc32.h"
#include "buffers/md5.h"
#include "buffers/sha1.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

// At four bytes each, one pass of U32 values covers 16,384 bytes.
constexpr int32_t kValues = 4096;

void BM_BufferWriteU32(benchmark::State& state) {
  // A fixed buffer of exactly kValues * 4 bytes. Seeking back to the start on each pass lets the
  // 4096 writes fill it exactly.
  Buffer_Standard b(kValues * 4, eBuffer_Fixed, 4);
  for (auto _ : state) {
    b.Seek(eBuffer_SeekStart, 0);
    for (int32_t i = 0; i < kValues; i++) b.Write(eBuffer_U32, BufferArg::Integer(i));
    benchmark::DoNotOptimize(b.data);
  }
  state.SetBytesProcessed(state.iterations() * kValues * 4);
}

void BM_BufferReadU32(benchmark::State& state) {
  // The values read do not matter; the sum only keeps the reads from being dropped as dead code.
  Buffer_Standard b(kValues * 4, eBuffer_Fixed, 4);
  BufferValue v;
  int64_t sum = 0;
  for (auto _ : state) {
    b.Seek(eBuffer_SeekStart, 0);
    for (int32_t i = 0; i < kValues; i++) {
      b.Read(eBuffer_U32, &v);
      sum += v.integer;
    }
  }
  benchmark::DoNotOptimize(sum);
  state.SetBytesProcessed(state.iterations() * kValues * 4);
}

void BM_BufferWriteF64Grow(benchmark::State& state) {
  for (auto _ : state) {
    // The buffer starts at one byte and is rebuilt on each pass, so every pass pays for the
    // buffer's whole growth to 32,768 bytes, plus its construction and destruction.
    Buffer_Standard b(1, eBuffer_Grow, 8);
    for (int32_t i = 0; i < kValues; i++) b.Write(eBuffer_F64, BufferArg::Real(i * 0.5));
    benchmark::DoNotOptimize(b.data);
  }
  state.SetBytesProcessed(state.iterations() * kValues * 8);
}

void BM_VectorWriteU32(benchmark::State& state) {
  std::vector<uint8_t> v(kValues * 4);
  for (auto _ : state) {
    size_t pos = 0;
    for (int32_t i = 0; i < kValues; i++) {
      uint32_t x = uint32_t(i);
      std::memcpy(v.data() + pos, &x, 4);
      pos += 4;
    }
    benchmark::DoNotOptimize(v.data());
    // Without the clobber, the stores into v could be dropped, since nothing reads them back.
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kValues * 4);
}

void BM_VectorReadU32(benchmark::State& state) {
  // Every byte is 1, so each four-byte read yields the same value. The reads still go through
  // memcpy, as the buffer does.
  std::vector<uint8_t> v(kValues * 4, 1);
  int64_t sum = 0;
  for (auto _ : state) {
    size_t pos = 0;
    for (int32_t i = 0; i < kValues; i++) {
      uint32_t x;
      std::memcpy(&x, v.data() + pos, 4);
      sum += x;
      pos += 4;
    }
    benchmark::ClobberMemory();
  }
  benchmark::DoNotOptimize(sum);
  state.SetBytesProcessed(state.iterations() * kValues * 4);
}

std::vector<uint8_t> Data() {
  std::vector<uint8_t> d(1 << 20);
  // A fixed pattern over 1 MiB: each byte is the low eight bits of i*131 + 7, so i=1 gives 138 and
  // i=2 gives 269 mod 256 = 13.
  for (size_t i = 0; i < d.size(); i++) d[i] = uint8_t(i * 131 + 7);
  return d;
}

void BM_Md5(benchmark::State& state) {
  std::vector<uint8_t> d = Data();
  for (auto _ : state) {
    MD5Context ctx;
    MD5Init(&ctx);
    // The size is narrowed to uint32_t, which holds the 1,048,576 bytes with room to spare.
    MD5Update(&ctx, d.data(), uint32_t(d.size()));
    MD5Final(&ctx);
    benchmark::DoNotOptimize(ctx.digest);
  }
  state.SetBytesProcessed(state.iterations() * int64_t(d.size()));
}

void BM_Sha1(benchmark::State& state) {
  std::vector<uint8_t> d = Data();
  for (auto _ : state) {
    SHA1Context ctx;
    SHA1Reset(&ctx);
    SHA1Input(&ctx, d.data(), uint32_t(d.size()));
    SHA1Result(&ctx);
    benchmark::DoNotOptimize(ctx.digest);
  }
  state.SetBytesProcessed(state.iterations() * int64_t(d.size()));
}

void BM_Crc32(benchmark::State& state) {
  std::vector<uint8_t> d = Data();
  for (auto _ : state) benchmark::DoNotOptimize(Crc32(d.data(), int32_t(d.size())));
  state.SetBytesProcessed(state.iterations() * int64_t(d.size()));
}

void BM_BufferMd5Wrapped(benchmark::State& state) {
  // A 64 KiB wrapping buffer. The digest starts at offset 1000, so each lap crosses the wrap point
  // partway through instead of starting at 0.
  Buffer_Standard b(1 << 16, eBuffer_Wrap, 1);
  std::string out;
  for (auto _ : state) b.Md5(&out, 1000, 1 << 20);  // sixteen laps round the buffer
  // Each iteration counts the 1 MiB that was hashed, not the buffer's size.
  state.SetBytesProcessed(state.iterations() * (1 << 20));
}

}  // namespace

// These registrations sit outside the anonymous namespace but in the same file, so they can still
// name the functions inside it.
BENCHMARK(BM_BufferWriteU32);
BENCHMARK(BM_VectorWriteU32);
BENCHMARK(BM_BufferReadU32);
BENCHMARK(BM_VectorReadU32);
BENCHMARK(BM_BufferWriteF64Grow);
BENCHMARK(BM_Md5);
BENCHMARK(BM_Sha1);
BENCHMARK(BM_Crc32);
BENCHMARK(BM_BufferMd5Wrapped);
