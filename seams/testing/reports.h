#pragma once
// Reports recorded instead of previewed: each page as a picture, with the
// texts drawn on it.

#include "seams/interfaces/reports.h"

#include <QImage>
#include <QList>
#include <QPageSize>
#include <QStringList>
#include <functional>

namespace seams::testing {

class RecordingReports final : public Reports {
public:
    struct Run {
        QString name;
        QPageSize paper;
        QList<QImage> pictures;
        QList<QStringList> text; // per page
    };
    QList<Run> runs;
    QPageSize paper{QPageSize::A4}; // the paper of the next runs
    double dpi = 36;                // resolution of the pictures
    // Runs while the preview would be open (print or save from a test).
    std::function<void(ReportPages&)> whileShown;

    void preview(ReportPages& pages) override;
};

} // namespace seams::testing
