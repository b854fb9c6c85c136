#include "display/CurvePieces.h"

#include "analysis/AlarmLimits.h"

namespace curve {
namespace {
// x where the segment p -> q reaches height h; a level segment keeps p's x.
float crossingX(float px, float py, float qx, float qy, float h) {
    if (py == qy)
        return px;
    return px + (h - py) * (qx - px) / (qy - py);
}
} // namespace

void curvePieces(const ChartPoint *pts, int n, float up, float down, bool isTemp, bool failed,
                 CurvePieceSink &sink) {
    if (n <= 0 || !pts)
        return;
    if (failed) {
        const float y = isTemp ? 100.0f : 200.0f;
        sink.piece({CurvePiece::Failure, pts[0].x, y, pts[n - 1].x, y});
        return;
    }
    const float upLine = static_cast<float>(static_cast<int>(up));
    const float downLine = static_cast<float>(static_cast<int>(down));

    bool haveP = false;
    float px = 0, py = 0;
    bool gapOpen = false;
    float gapx = 0;
    for (int i = 0; i < n; ++i) {
        const float ox = pts[i].x, oy = pts[i].y;
        if (oy >= 8887) { // a failed reading
            if (!gapOpen) {
                gapOpen = true;
                gapx = ox;
            }
            continue;
        }
        if (!haveP) {
            if (gapOpen) {
                sink.piece({CurvePiece::Gap, gapx, oy, ox, oy});
                gapOpen = false;
            }
            haveP = true;
            px = ox;
            py = oy;
            continue;
        }
        if ((py < 20 && oy < 20) || (py > 400 && oy > 400)) {
            px = ox;
            py = oy;
            continue;
        }
        float sx = px, sy = py, qx = ox, qy = oy;
        // Clip to the band at one end only, first matching case.
        if (sy <= 20 && 20 <= qy) {
            sx = crossingX(px, py, ox, oy, 20);
            sy = 20;
        } else if (sy >= 400 && 400 >= qy) {
            sx = crossingX(px, py, ox, oy, 400);
            sy = 400;
        } else if (sy >= 20 && 20 >= qy) {
            qx = crossingX(px, py, ox, oy, 20);
            qy = 20;
        } else if (sy <= 400 && 400 <= qy) {
            qx = crossingX(px, py, ox, oy, 400);
            qy = 400;
        }
        // Split where the segment crosses a limit.
        auto split = [&](float h, CurvePiece::Kind kind) {
            const float cx = crossingX(sx, sy, qx, qy, h);
            sink.piece({kind, sx, sy, cx, h});
            sx = cx;
            sy = h;
        };
        if (sy > upLine && upLine > qy)
            split(upLine, CurvePiece::Alarm);
        else if (sy > downLine && downLine >= qy)
            split(downLine, CurvePiece::Normal);
        else if (upLine > sy && qy >= upLine)
            split(upLine, CurvePiece::Normal);
        else if (downLine > sy && qy > downLine)
            split(downLine, CurvePiece::Alarm);
        // The data table's rule on the chart's heights, which keep the values' order: a point on a
        // limit has reached it.
        const bool alarm = limitrule::atOrBeyond(qy, up, down);
        sink.piece({alarm ? CurvePiece::Alarm : CurvePiece::Normal, sx, sy, qx, qy});
        if (gapOpen) {
            const float gy = qx == sx ? qy : sy + (gapx - sx) * (qy - sy) / (qx - sx);
            sink.piece({CurvePiece::Gap, gapx, gy, qx, qy});
            gapOpen = false;
        }
        px = ox;
        py = oy;
    }
}
} // namespace curve
