// Another program's drag of files: a window titled "Quelle" whose press starts a
// drag of the files named by the arguments (file URLs), offering copy, link and
// move. When the drag ends it prints "dropped" and the action the target took
// ("ignore" when none took it). Runs until it is ended.
#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>
#include <QWidget>

#include <cstdio>

namespace {

class Source : public QWidget {
public:
    explicit Source(QList<QUrl> urls)
        : urls_(std::move(urls))
    {
        setWindowTitle(QStringLiteral("Quelle"));
    }

protected:
    void mousePressEvent(QMouseEvent*) override
    {
        auto* drag = new QDrag(this);
        auto* data = new QMimeData;
        data->setUrls(urls_);
        drag->setMimeData(data);
        const Qt::DropAction action = drag->exec(Qt::CopyAction | Qt::LinkAction | Qt::MoveAction);
        const char* names[] = { "copy", "move", "link" };
        const char* name = "ignore";
        if (action == Qt::CopyAction)
            name = names[0];
        else if (action == Qt::MoveAction)
            name = names[1];
        else if (action == Qt::LinkAction)
            name = names[2];
        std::printf("dropped %s\n", name);
        std::fflush(stdout);
    }

private:
    QList<QUrl> urls_;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QList<QUrl> urls;
    for (const QString& path : QApplication::arguments().mid(1))
        urls.append(QUrl::fromLocalFile(path));
    Source source(urls);
    source.setGeometry(40, 300, 200, 200);
    source.show();
    std::printf("ready\n");
    std::fflush(stdout);
    return QApplication::exec();
}
