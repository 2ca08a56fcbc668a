#include "setnaming.h"

#include <QTest>

using namespace tavrin;

Q_DECLARE_METATYPE(tavrin::PathStyle)

class tst_setnaming : public QObject
{
    Q_OBJECT

private slots:
    void splitSet_data();
    void splitSet();
    void lastPathComponent_data();
    void lastPathComponent();
    void partNumbers_data();
    void partNumbers();
    void bareFileNames_data();
    void bareFileNames();
};

// The same rules hold with "\" on Windows and "/" elsewhere, so every row runs in both forms.
static void addBothStyles(const char *name, const QString &destination, const QString &base,
                          const QString &stem, const QString &directory)
{
    const auto posix = [](QString s) {
        return s.replace(u'\\', u'/');
    };
    QTest::addRow("%s, windows", name)
        << PathStyle::windowsStyle() << destination << base << stem << directory;
    QTest::addRow("%s, posix", name) << PathStyle::posixStyle() << posix(destination) << posix(base)
                                     << posix(stem) << posix(directory);
}

void tst_setnaming::splitSet_data()
{
    QTest::addColumn<PathStyle>("style");
    QTest::addColumn<QString>("destination");
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("stem");
    QTest::addColumn<QString>("directory");

    addBothStyles("extension", "C:\\out\\movie.avi", "C:\\out\\movie", "movie", "C:\\out");
    addBothStyles("no extension", "C:\\out\\movie", "C:\\out\\movie", "movie", "C:\\out");
    addBothStyles("dotted folder", "C:\\my.dir\\movie", "C:\\my.dir\\movie", "movie", "C:\\my.dir");
    addBothStyles("only the last extension", "C:\\out\\movie.tar.gz", "C:\\out\\movie.tar",
                  "movie.tar", "C:\\out");
    addBothStyles("no folder", "movie.avi", "movie", "movie", QString());
    addBothStyles("bare name", "movie", "movie", "movie", QString());
    addBothStyles("part list as source", "C:\\out\\movie.$$$", "C:\\out\\movie", "movie",
                  "C:\\out");
    addBothStyles("part as source", "C:\\out\\movie.003", "C:\\out\\movie", "movie", "C:\\out");
    addBothStyles("trailing dot", "C:\\out\\movie.", "C:\\out\\movie", "movie", "C:\\out");
    addBothStyles("hidden-style name", "C:\\out\\.profile", "C:\\out\\", "", "C:\\out");
    addBothStyles("spaces and comma", "C:\\out\\my movie, 2.avi", "C:\\out\\my movie, 2",
                  "my movie, 2", "C:\\out");
    addBothStyles("root", "\\movie.avi", "\\movie", "movie", "");
    // Windows takes "/" as a separator too; elsewhere "\\" is an ordinary character.
    const PathStyle win = PathStyle::windowsStyle();
    const PathStyle posix = PathStyle::posixStyle();
    QTest::newRow("forward slashes, windows") << win << "C:/out/movie.avi"
                                              << "C:/out/movie"
                                              << "movie"
                                              << "C:/out";
    QTest::newRow("mixed separators, windows") << win << "C:\\out/my.dir\\movie"
                                               << "C:\\out/my.dir\\movie"
                                               << "movie"
                                               << "C:\\out/my.dir";
    QTest::newRow("dot after a forward slash, windows") << win << "C:\\my.dir/movie"
                                                        << "C:\\my.dir/movie"
                                                        << "movie"
                                                        << "C:\\my.dir";
    // A drive prefix ends the stem as it ends the target name, so the part list names bare files.
    QTest::newRow("drive-relative, windows") << win << "C:movie.avi"
                                             << "C:movie"
                                             << "movie" << QString();
    QTest::newRow("colon in a name, posix") << posix << "/out/C:movie.avi"
                                            << "/out/C:movie"
                                            << "C:movie"
                                            << "/out";
    QTest::newRow("backslash in a name, posix") << posix << "/out/a\\b.avi"
                                                << "/out/a\\b"
                                                << "a\\b"
                                                << "/out";
}

void tst_setnaming::splitSet()
{
    QFETCH(PathStyle, style);
    QFETCH(QString, destination);
    QFETCH(QString, base);
    QFETCH(QString, stem);
    QFETCH(QString, directory);

    QCOMPARE(cutExtension(destination, style), base);
    QCOMPARE(stemOf(base, style), stem);
    // One rule for the last path component: the stem and the script's target name agree.
    QCOMPARE(GetFileFromPath(base, style), stem);
    QVERIFY(isBareFileName(partEntry(stem, 0), style));
    QCOMPARE(directoryOf(base, style), directory);
    QCOMPARE(directoryOf(base, style).isNull(), directory.isNull());
    QCOMPARE(partListPath(base), base + QStringLiteral(".$$$"));
    QCOMPARE(partPath(base, 0), base + QStringLiteral(".000"));
    QCOMPARE(partEntry(stem, 1000), stem + QStringLiteral(".1000"));
}

void tst_setnaming::lastPathComponent_data()
{
    QTest::addColumn<PathStyle>("style");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");

    const PathStyle win = PathStyle::windowsStyle();
    const PathStyle posix = PathStyle::posixStyle();
    QTest::newRow("windows path") << win << "C:\\out\\movie.avi"
                                  << "movie.avi";
    QTest::newRow("windows forward slash") << win << "C:/out/movie.avi"
                                           << "movie.avi";
    QTest::newRow("windows drive only") << win << "C:movie.avi"
                                        << "movie.avi";
    QTest::newRow("windows no folder") << win << "movie"
                                       << "movie";
    QTest::newRow("windows trailing separator") << win << "C:\\out\\"
                                                << "";
    QTest::newRow("posix path") << posix << "/out/movie.avi"
                                << "movie.avi";
    QTest::newRow("posix keeps backslash") << posix << "/out/a\\b.avi"
                                           << "a\\b.avi";
    QTest::newRow("posix keeps colon") << posix << "/out/C:movie"
                                       << "C:movie";
}

void tst_setnaming::lastPathComponent()
{
    QFETCH(PathStyle, style);
    QFETCH(QString, path);
    QFETCH(QString, expected);
    QCOMPARE(GetFileFromPath(path, style), expected);
}

void tst_setnaming::partNumbers_data()
{
    QTest::addColumn<qint64>("k");
    QTest::addColumn<QString>("expected");
    QTest::newRow("0") << qint64(0) << "000";
    QTest::newRow("7") << qint64(7) << "007";
    QTest::newRow("42") << qint64(42) << "042";
    QTest::newRow("999") << qint64(999) << "999";
    QTest::newRow("1000") << qint64(1000) << "1000";
    QTest::newRow("123456") << qint64(123456) << "123456";
}

void tst_setnaming::partNumbers()
{
    QFETCH(qint64, k);
    QFETCH(QString, expected);
    QCOMPARE(partNumber(k), expected);
}

void tst_setnaming::bareFileNames_data()
{
    QTest::addColumn<PathStyle>("style");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<bool>("bare");

    const PathStyle win = PathStyle::windowsStyle();
    const PathStyle posix = PathStyle::posixStyle();
    for (const PathStyle style : {win, posix}) {
        const char *s = style.windows ? "windows" : "posix";
        QTest::addRow("%s: part", s) << style << "movie.000" << true;
        QTest::addRow("%s: spaces", s) << style << "my movie, 2.000" << true;
        QTest::addRow("%s: empty", s) << style << "" << false;
        QTest::addRow("%s: dot", s) << style << "." << false;
        QTest::addRow("%s: dot dot", s) << style << ".." << false;
        QTest::addRow("%s: three dots", s) << style << "..." << true;
        QTest::addRow("%s: up and out", s) << style << "../secret" << false;
        QTest::addRow("%s: absolute", s) << style << "/etc/passwd" << false;
        QTest::addRow("%s: nul", s) << style << QString(QChar(0)) + "x" << false;
    }
    QTest::newRow("windows: backslash") << win << "..\\secret" << false;
    QTest::newRow("windows: drive") << win << "C:movie.000" << false;
    QTest::newRow("posix: backslash is a name") << posix << "a\\b.000" << true;
    QTest::newRow("posix: colon is a name") << posix << "C:movie.000" << true;
}

void tst_setnaming::bareFileNames()
{
    QFETCH(PathStyle, style);
    QFETCH(QString, entry);
    QFETCH(bool, bare);
    QCOMPARE(isBareFileName(entry, style), bare);
}

QTEST_APPLESS_MAIN(tst_setnaming)
#include "tst_setnaming.moc"
