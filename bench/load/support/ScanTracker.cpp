/*
 * Times scans on their way through the window, using two hooks. The window's afterBlock callback
 * parses newly completed lines and notes their delay to the view; an event filter on the viewport
 * then settles the delay to paint for the scans still waiting. Send times are rebuilt by adding
 * the epoch to the time carried in each scan.
 */
#include "bench/load/support/ScanTracker.h"

#include <QEvent>

#include "bench/load/support/BenchWindow.h"
#include "bench/load/support/ProcessStats.h"
#include "bench/load/support/ScanText.h"
#include "exchange/pages/ReceivedTextView.h"
#include "exchange/received/ReceivedText.h"

// Starts at the end of the text already there, so earlier lines are not counted.
ScanTracker::ScanTracker(BenchWindow& window, std::int64_t epochMicros)
    : m_window(window),
      m_epoch(epochMicros),
      m_examined(window.Text().Size()),
      m_lineStart(m_examined) {
    m_toView.reserve(1 << 20);
    m_toPaint.reserve(1 << 20);
    m_window.Window().afterBlock = [this] { TakeNewLines(); };
    m_window.View().viewport()->installEventFilter(this);
}

// Both hooks point at this object and are removed here, so the window must outlive the tracker.
ScanTracker::~ScanTracker() {
    m_window.Window().afterBlock = nullptr;
    m_window.View().viewport()->removeEventFilter(this);
}

void ScanTracker::TakeNewLines() {
    const ReceivedText& text = m_window.Text();
    const std::int64_t now = NowMicros();
    const std::u16string added = text.Substring(m_examined, text.Size());
    const std::size_t first = m_examined;
    m_examined = text.Size();
    // Only lines ended by CR LF are whole; a CR LF may be split over blocks.
    for (std::size_t i = 0; i < added.size(); ++i) {
        const std::size_t pos = first + i;
        // The CR is looked up in the whole text, as it may have come with an earlier block. One
        // that lies before m_lineStart does not count: when tracking starts at 100, a CR at 99 and
        // LF at 100 end no line.
        if (added[i] != u'\n' || pos == 0 || text.At(pos - 1) != u'\r' || pos - 1 < m_lineStart) {
            continue;
        }
        const std::u16string line = text.Substring(m_lineStart, pos - 1);
        // Moved on before parsing, so a malformed line does not spoil the next one.
        m_lineStart = pos + 1;
        const std::optional<Scan> scan = ParseScan(line);
        if (!scan) {
            ++m_malformed;
            continue;
        }
        const std::int64_t sent = m_epoch + scan->sentMicros;
        m_toView.push_back(std::int32_t(now - sent));
        m_unpainted.push_back(sent);
        // A scan taken 2,500,000 microseconds after the epoch falls in second 2; any taken before
        // the epoch go to second 0.
        const std::size_t second = now > m_epoch ? std::size_t((now - m_epoch) / 1'000'000) : 0;
        if (second >= m_perSecond.size()) {
            m_perSecond.resize(second + 1);
        }
        ++m_perSecond[second];
        m_lastTaken = now;
    }
}

bool ScanTracker::eventFilter(QObject* watched, QEvent* event) {
    // The filter runs before the viewport handles the event, so the time noted is the start of the
    // paint. Clearing the list counts each scan only at its first paint.
    if (event->type() == QEvent::Paint) {
        const std::int64_t now = NowMicros();
        for (std::int64_t sent : m_unpainted) {
            m_toPaint.push_back(std::int32_t(now - sent));
        }
        m_unpainted.clear();
    }
    return QObject::eventFilter(watched, event);
}
