// One append to a large shared record file, as a new alarm's steps make it when the sibling that
// empties the file has fallen behind: an SMS request to remoterequest.001 full of waiting SMS
// requests, and an exchange record to alarm.occ, each scanned under the file's exclusive lock for
// a record to replace or a free slot; and the same two appends to files of zeros of that size,
// as a preallocated file or one grown by a crash reads, written out (...ToZeros) or one hole of a
// sparse file (...ToAHole). Baseline in the same run:
// ReadInPiecesBare (open the file and read it in pieces of the scan's size, no scan). Counter
// peak_MiB: how far the process's high-water mark rose above what it held before the run (the
// scan keeps one piece, never the file).
// Size: KORV_BENCH_FILE_MIB (default 256).

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/core/CallRequestQueue.h"
#include "app/core/OccurrenceFile.h"
#include "store/files/ByteIO.h"
#include "store/files/FileWindow.h"
#include "tools/bench/BenchMemory.h"
#include "tools/bench/BenchTempFolder.h"

namespace {

using namespace korv;

std::size_t FileBytes() {
  const char* mib = std::getenv("KORV_BENCH_FILE_MIB");
  return static_cast<std::size_t>(mib ? std::atoi(mib) : 256) * 1024 * 1024;
}

const std::string& RunFolder() {
  static bench::TempFolder folder("korv-append-bench-");
  return folder.Path();
}

// The body of record i: each different, none equal to what the benchmark appends.
using RecordBody = std::function<void(Bytes body, std::size_t i)>;

void MarkedBody(Bytes body, std::size_t i) {
  std::fill(body.begin(), body.end(), std::uint8_t{'.'});
  WriteU32(body, 20, static_cast<std::uint32_t>(i));
}

// Waiting SMS requests as forwarding leaves them when the call program has fallen behind: each
// to its own number, with an alarm text of full length, all of the kind the benchmark appends.
void SmsRequestBody(Bytes body, std::size_t i) {
  const std::string n = std::to_string(i);
  const CallRequestRecord r = NewCallRequestRecord(
      SmsRequest("+4477009" + std::string(8 - std::min<std::size_t>(n.size(), 8), '0') + n,
                 " 05/03/24  14:07:09 ,AB12345 ,ch 1 ,Outlet pressure ,Low alarm ,Pressure below 1.5 bar, Hill Road "
                 "reservoir outlet, alarm " + n + std::string(60, '.')));
  std::copy(r.begin(), r.end(), body.begin());
}

// Records of one size behind the header.
void WriteRecords(const std::string& path, std::size_t recordSize, const std::vector<std::uint8_t>& header,
                  const RecordBody& fill) {
  std::vector<std::uint8_t> chunk;
  const std::size_t whole = header.size() + recordSize;
  const std::size_t count = FileBytes() / whole;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  for (std::size_t i = 0; i < count; ++i) {
    chunk.insert(chunk.end(), header.begin(), header.end());
    const std::size_t at = chunk.size();
    chunk.resize(at + recordSize);
    fill(Bytes(chunk.data() + at, recordSize), i);
    if (chunk.size() > (4 << 20) || i + 1 == count) {
      if (::write(fd, chunk.data(), chunk.size()) != static_cast<ssize_t>(chunk.size())) std::abort();
      chunk.clear();
    }
  }
  ::close(fd);
}

// A data folder below the run's folder whose file (in its sub-folder) holds records behind a
// 6-byte header that stores the length lengthValue at lengthAt.
std::string FolderWithRecords(const std::string& name, const std::string& file, std::size_t recordSize,
                              std::size_t lengthAt, std::size_t lengthValue, const RecordBody& fill) {
  const std::string folder = RunFolder() + "/" + name;
  std::filesystem::create_directories(std::filesystem::path(folder + "/" + file).parent_path());
  std::vector<std::uint8_t> header(6, 0);
  WriteU32(header, lengthAt, static_cast<std::uint32_t>(lengthValue));
  WriteRecords(folder + "/" + file, recordSize, header, fill);
  return folder;
}

const std::string& RequestFolder() {
  static const std::string data =
      FolderWithRecords("DATA", "allusers/remoterequest.001", kCallRequestSize, 2, kCallRequestSize, SmsRequestBody);
  return data;
}

const std::string& ExchangeFolder() {
  static const std::string data =
      FolderWithRecords("EXCHANGE", "gisxport/alarm.occ", kOccurrenceBodySize, 1, kOccurrenceRecordSize, MarkedBody);
  return data;
}

// A data folder whose two files hold nothing but zeros, what a file preallocated, or grown by a
// crash, may hold: written out (written), or one hole of a sparse file, which a scan passes
// without reading it.
std::string FolderOfZeros(const std::string& name, bool written) {
  const std::string folder = RunFolder() + "/" + name;
  for (const char* file : {"allusers/remoterequest.001", "gisxport/alarm.occ"}) {
    const std::string path = folder + "/" + file;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const std::vector<std::uint8_t> chunk(4 << 20, 0);
    for (std::size_t at = 0; written && at < FileBytes(); at += chunk.size()) {
      const std::size_t n = std::min(chunk.size(), FileBytes() - at);
      if (::write(fd, chunk.data(), n) != static_cast<ssize_t>(n)) std::abort();
    }
    if (::ftruncate(fd, static_cast<off_t>(FileBytes())) != 0) std::abort();
    ::close(fd);
  }
  return folder;
}

const std::string& ZerosFolder() {
  static const std::string data = FolderOfZeros("ZEROS", true);
  return data;
}

const std::string& HoleFolder() {
  static const std::string data = FolderOfZeros("HOLE", false);
  return data;
}

void Report(benchmark::State& state, double residentBefore) {
  state.counters["peak_MiB"] = bench::PeakMiB() - residentBefore;
  state.counters["file_MiB"] = static_cast<double>(FileBytes()) / (1024 * 1024);
}

void AppendCallRequest(benchmark::State& state, const std::string& data) {
  CCallRequestQueue queue(data, 9, nullptr);
  bench::ResetPeak();
  const double before = bench::ResidentMiB();
  for (auto _ : state) {
    // The same job each time: it replaces the waiting one found at the end of the scan.
    benchmark::DoNotOptimize(queue.TrySend(SmsRequest("+447700900001", "AB12345 low alarm")));
  }
  Report(state, before);
}

void AppendExchangeRecord(benchmark::State& state, const std::string& data) {
  COccurrenceFile exchange(data);
  OccurrenceBody body{};
  body[0] = 'A';
  bench::ResetPeak();
  const double before = bench::ResidentMiB();
  for (auto _ : state) benchmark::DoNotOptimize(exchange.WriteRecord(body, kOccurrenceNew, FileWait::kQuickTry));
  Report(state, before);
}

void BM_AppendCallRequest(benchmark::State& state) { AppendCallRequest(state, RequestFolder()); }
void BM_AppendExchangeRecord(benchmark::State& state) { AppendExchangeRecord(state, ExchangeFolder()); }
void BM_AppendCallRequestToZeros(benchmark::State& state) { AppendCallRequest(state, ZerosFolder()); }
void BM_AppendExchangeRecordToZeros(benchmark::State& state) { AppendExchangeRecord(state, ZerosFolder()); }
void BM_AppendCallRequestToAHole(benchmark::State& state) { AppendCallRequest(state, HoleFolder()); }
void BM_AppendExchangeRecordToAHole(benchmark::State& state) { AppendExchangeRecord(state, HoleFolder()); }

void BM_ReadInPiecesBare(benchmark::State& state) {
  const std::string path = RequestFolder() + "/allusers/remoterequest.001";
  std::vector<std::uint8_t> piece(kFileWindowPiece);
  bench::ResetPeak();
  const double before = bench::ResidentMiB();
  for (auto _ : state) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    off_t at = 0;
    for (ssize_t n; (n = ::pread(fd, piece.data(), piece.size(), at)) > 0;) at += n;
    ::close(fd);
    benchmark::DoNotOptimize(at);
  }
  Report(state, before);
}

BENCHMARK(BM_AppendCallRequest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AppendExchangeRecord)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AppendCallRequestToZeros)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AppendExchangeRecordToZeros)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AppendCallRequestToAHole)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AppendExchangeRecordToAHole)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadInPiecesBare)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
