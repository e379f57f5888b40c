#pragma once

#include "PreviewPictures.h"

#include <QColor>
#include <QString>
#include <QThreadPool>
#include <QWidget>

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>

namespace vistrel {

// The preview browser `previewH`: navigated to a page file or to "about:blank", it reads the
// page and draws the small part of HTML that preview pages use. Pictures are decoded on a worker
// thread; until they are ready the view keeps showing the previous page, as browsers hold the old
// page until the new one can be painted.
class PreviewView : public QWidget
{
    Q_OBJECT

public:
    static constexpr auto kBlankPage = "about:blank";

    explicit PreviewView(QWidget* parent = nullptr);
    ~PreviewView() override;

    // A file path or "about:blank".
    void navigate(const QString& target);
    // A page file named by its path's bytes, which need not be UTF-8.
    void navigate(const std::filesystem::path& page);
    // Where the view was last navigated to, as text to show.
    QString location() const { return m_location; }
    // True while the pictures of the last page are still being decoded.
    bool isLoading() const { return m_loading; }

signals:
    void navigated(const QString& target);
    // The last page is drawn completely.
    void loadFinished();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Frame
    {
        std::optional<QColor> background;
        PreviewPictures pictures;
    };

    void load();
    void present(Frame frame);

    QString m_location;
    std::filesystem::path m_page; // empty for the blank page
    Frame m_frame;
    bool m_loading = false;
    std::shared_ptr<std::atomic<int>> m_generation = std::make_shared<std::atomic<int>>(0);
    QThreadPool m_decoders;
};

} // namespace vistrel
