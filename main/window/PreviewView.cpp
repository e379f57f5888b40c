#include "PreviewView.h"

#include "common/PictureReference.h"
#include "common/PreviewLayout.h"

#include <QFile>
#include <QFutureWatcher>
#include <QPainter>
#include <QtConcurrent/QtConcurrentRun>

#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vistrel {

namespace {

// The page text, read no further than any preview page can reach. Only a regular file is read,
// and it is opened without blocking, so a page path that names a pipe or a device cannot hold the
// window up.
std::string readPage(const std::filesystem::path& file)
{
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return {};
    }
    QFile page;
    struct stat status = {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) ||
        !page.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return {};
    }
    return page.read(static_cast<qint64>(kPreviewPageReadLimit)).toStdString();
}

} // namespace

PreviewView::PreviewView(QWidget* parent) : QWidget(parent)
{
    // One decoder at a time: a newer page makes the older request give up, and the window's own
    // thread stays free.
    m_decoders.setMaxThreadCount(1);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

PreviewView::~PreviewView()
{
    ++*m_generation;
    m_decoders.waitForDone();
}

void PreviewView::navigate(const QString& target)
{
    m_location = target;
    m_page.clear();
    if (!target.isEmpty() && target != QLatin1String(kBlankPage)) {
        m_page = QFile::encodeName(target).toStdString();
    }
    load();
    emit navigated(target);
}

void PreviewView::navigate(const std::filesystem::path& page)
{
    m_location = QFile::decodeName(page.c_str());
    m_page = page;
    load();
    emit navigated(m_location);
}

void PreviewView::load()
{
    const int generation = ++*m_generation;
    if (m_page.empty()) {
        present({});
        return;
    }
    // References are resolved against the page's own location, which must be absolute for that.
    std::error_code error;
    const std::filesystem::path pageFile = std::filesystem::absolute(m_page, error);
    PreviewRequest request;
    request.viewSize = size();
    request.document = parsePreviewPage(readPage(m_page));
    if (!request.document.backgroundSource.empty()) {
        request.background = resolvePictureReference(pageFile, request.document.backgroundSource);
    }
    for (const PreviewImage* image : pageImages(request.document)) {
        request.images.push_back(resolvePictureReference(pageFile, image->source));
    }
    request.latest = m_generation;
    request.generation = generation;

    Frame frame;
    if (const auto color = request.document.backgroundColor) {
        frame.background = QColor::fromRgb(static_cast<QRgb>(*color));
    }
    if (!request.background && request.images.empty()) {
        present(std::move(frame));
        return;
    }
    m_loading = true;
    auto* watcher = new QFutureWatcher<PreviewPictures>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation, frame]() mutable {
        watcher->deleteLater();
        if (generation != m_generation->load()) {
            return;
        }
        frame.pictures = watcher->result();
        present(std::move(frame));
    });
    watcher->setFuture(
        QtConcurrent::run(&m_decoders, [request = std::move(request)] { return decodePreviewPictures(request); }));
}

void PreviewView::present(Frame frame)
{
    m_frame = std::move(frame);
    m_loading = false;
    update();
    emit loadFinished();
}

void PreviewView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_frame.background.value_or(QColor(Qt::white)));
    if (!m_frame.pictures.backgroundTile.isNull()) {
        painter.fillRect(rect(), QBrush(m_frame.pictures.backgroundTile));
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    for (const PreviewPicture& picture : m_frame.pictures.pictures) {
        painter.drawImage(picture.rect, picture.image);
    }
}

void PreviewView::resizeEvent(QResizeEvent*)
{
    // Pictures are decoded for the size of the view; a view that grows needs them again.
    if (!m_page.empty()) {
        load();
    }
}

} // namespace vistrel
