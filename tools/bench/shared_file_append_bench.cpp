// One append to a large shared record file, as a new alarm's steps make it when the sibling that
// empties the file has fallen behind: a call request to remoterequest.001 and an exchange record
// to alarm.occ, each scanned under the file's exclusive lock for a record to replace or a free
// slot. Baseline in the same run: ReadInPiecesBare (open the file and read it in pieces of the
// scan's size, no scan). Counter peak_MiB: how far the process's high-water mark rose above what
// it held before the run (the scan keeps one piece, never the file).
// Size: KORV_BENCH_FILE_MIB (default 256).

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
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

// Records of one size, each different, none equal to what the benchmark appends.
void WriteRecords(const std::string& path, std::size_t recordSize, const std::vector<std::uint8_t>& header) {
  std::vector<std::uint8_t> chunk;
  const std::size_t whole = header.size() + recordSize;
  const std::size_t count = FileBytes() / whole;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  for (std::size_t i = 0; i < count; ++i) {
    chunk.insert(chunk.end(), header.begin(), header.end());
    const std::size_t at = chunk.size();
    chunk.resize(at + recordSize, '.');
    WriteU32(chunk, at + 20, static_cast<std::uint32_t>(i));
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
                              std::size_t lengthAt, std::size_t lengthValue) {
  const std::string folder = RunFolder() + "/" + name;
  std::filesystem::create_directories(std::filesystem::path(folder + "/" + file).parent_path());
  std::vector<std::uint8_t> header(6, 0);
  WriteU32(header, lengthAt, static_cast<std::uint32_t>(lengthValue));
  WriteRecords(folder + "/" + file, recordSize, header);
  return folder;
}

const std::string& RequestFolder() {
  static const std::string data = FolderWithRecords("DATA", "allusers/remoterequest.001", kCallRequestSize, 2, kCallRequestSize);
  return data;
}

const std::string& ExchangeFolder() {
  static const std::string data = FolderWithRecords("EXCHANGE", "gisxport/alarm.occ", kOccurrenceBodySize, 1, kOccurrenceRecordSize);
  return data;
}

void Report(benchmark::State& state, double residentBefore) {
  state.counters["peak_MiB"] = bench::PeakMiB() - residentBefore;
  state.counters["file_MiB"] = static_cast<double>(FileBytes()) / (1024 * 1024);
}

void BM_AppendCallRequest(benchmark::State& state) {
  const std::string& data = RequestFolder();
  CCallRequestQueue queue(data, 9, nullptr);
  bench::ResetPeak();
  const double before = bench::ResidentMiB();
  for (auto _ : state) {
    // The same job each time: it replaces the waiting one found at the end of the scan.
    benchmark::DoNotOptimize(queue.TrySend(DownloadRequest("AB12345", kRequestManualFile, 600, 1700000300)));
  }
  Report(state, before);
}

void BM_AppendExchangeRecord(benchmark::State& state) {
  COccurrenceFile exchange(ExchangeFolder());
  OccurrenceBody body{};
  body[0] = 'A';
  bench::ResetPeak();
  const double before = bench::ResidentMiB();
  for (auto _ : state) benchmark::DoNotOptimize(exchange.WriteRecord(body, kOccurrenceNew, FileWait::kQuickTry));
  Report(state, before);
}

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
BENCHMARK(BM_ReadInPiecesBare)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
