#include "engine/picture/RowBands.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// One call's bands, shared by the threads that work on them; kept alive by each of them, so
// that a helper that comes to it after the last band finds nothing left to do.
struct Bands
{
  const std::function<void(int, int)>* work = nullptr;
  int rows = 0;
  int bandRows = 1;
  int count = 0;
  std::atomic<int> next{0};
  std::atomic<int> done{0};
  std::mutex lock;
  std::condition_variable finished;

  // Takes bands until none is left.
  void Run()
  {
    for (int b; (b = next.fetch_add(1)) < count;) {
      (*work)(b * bandRows, std::min(rows, (b + 1) * bandRows));
      if (done.fetch_add(1) + 1 == count) {
        std::lock_guard hold(lock);
        finished.notify_all();
      }
    }
  }
};

class Helpers
{
public:
  ~Helpers()
  {
    {
      std::lock_guard hold(lock_);
      stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_)
      t.join();
  }

  // Hands the bands to up to helpers threads, starting the ones missing.
  void Offer(const std::shared_ptr<Bands>& bands, int helpers)
  {
    {
      std::lock_guard hold(lock_);
      while (static_cast<int>(threads_.size()) < helpers)
        threads_.emplace_back([this] { Serve(); });
      for (int k = 0; k < helpers; ++k)
        queue_.push_back(bands);
    }
    if (helpers == 1)
      wake_.notify_one();
    else
      wake_.notify_all();
  }

private:
  void Serve()
  {
    for (;;) {
      std::shared_ptr<Bands> bands;
      {
        std::unique_lock hold(lock_);
        wake_.wait(hold, [this] { return stopping_ || !queue_.empty(); });
        if (stopping_)
          return;
        bands = std::move(queue_.front());
        queue_.pop_front();
      }
      bands->Run();
    }
  }

  std::mutex lock_;
  std::condition_variable wake_;
  std::deque<std::shared_ptr<Bands>> queue_;
  std::vector<std::thread> threads_;
  bool stopping_ = false;
};

Helpers& ProcessHelpers()
{
  static Helpers helpers;
  return helpers;
}

// More helpers than this only wait for memory.
constexpr int kMostHelpers = 15;

} // namespace

void ForRowBands(int rows, int bandRows, int threads, const std::function<void(int from, int to)>& work)
{
  if (rows <= 0)
    return;
  bandRows = std::max(1, bandRows);
  const int count = (rows + bandRows - 1) / bandRows;
  const int helpers = std::min({threads - 1, count - 1, kMostHelpers});
  if (helpers <= 0) {
    work(0, rows);
    return;
  }
  auto bands = std::make_shared<Bands>();
  bands->work = &work;
  bands->rows = rows;
  bands->bandRows = bandRows;
  bands->count = count;
  ProcessHelpers().Offer(bands, helpers);
  bands->Run();
  std::unique_lock hold(bands->lock);
  bands->finished.wait(hold, [&] { return bands->done.load() == count; });
}
