#include <QtTest>
class tst_virtualamp : public QObject { Q_OBJECT };
QTEST_GUILESS_MAIN(tst_virtualamp)
#include "tst_virtualamp.moc"
