#pragma once

#include <QObject>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class BenchWindow;

// Follows the scans into the window. After each received block it reads the
// lines the block completed in the view's text and notes, for each scan, how
// long it took from its send to the view and to the first paint of the view
// after that. Times are microseconds on the monotonic clock.
class ScanTracker : public QObject {
public:
    ScanTracker(BenchWindow& window, std::int64_t epochMicros);
    ~ScanTracker() override;

    std::size_t Taken() const { return m_toView.size(); }
    const std::vector<std::int32_t>& ToView() const { return m_toView; }
    const std::vector<std::int32_t>& ToPaint() const { return m_toPaint; }
    // Scans taken into the view in each second after the epoch.
    const std::vector<std::uint32_t>& PerSecond() const { return m_perSecond; }
    std::uint64_t Malformed() const { return m_malformed; }
    std::int64_t LastTakenMicros() const { return m_lastTaken; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void TakeNewLines();

    BenchWindow& m_window;
    std::int64_t m_epoch;
    std::size_t m_examined;   // units of the text looked at so far
    std::size_t m_lineStart;  // where the line being received starts
    std::vector<std::int32_t> m_toView;
    std::vector<std::int32_t> m_toPaint;
    std::vector<std::int64_t> m_unpainted;  // send times of scans in the view, not yet painted
    std::vector<std::uint32_t> m_perSecond;
    std::uint64_t m_malformed = 0;
    std::int64_t m_lastTaken = 0;
};
