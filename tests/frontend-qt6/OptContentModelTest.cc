// The layers model: the tree read from the Order and RBGroups arrays, the cascades of check-box changes and
// radio groups with the changes they report, and link actions.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QAbstractItemModelTester>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QObject>

#include "document/Catalog.h"
#include "document/Link.h"
#include "document/OptionalContent.h"
#include "frontend-qt6/Document.h"
#include "frontend-qt6/LinkPrivate.h"
#include "frontend-qt6/OptContentModel.h"
#include "frontend-qt6/Page.h"
#include "tests/frontend-qt6/FrontendTestSupport.h"
#include "tests/support/PdfBuilder.h"
#include "tests/support/RenderComparison.h"
#include "tests/support/TestSupport.h"

using Corvane::Document;
using Corvane::OptContentModel;

namespace {

// Objects 1 to 3 are the catalog, pages and page; groups A to D are objects 4, 5, 6 and 12 (7 to 11 fill the gap),
// and `extra` bodies follow from object 13 on. D starts off.
std::unique_ptr<Document> layersDocument(const std::string &dConfig, const std::vector<std::string> &extra = {})
{
    testsupport::PdfSpec spec;
    spec.bodies = {
        "<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [4 0 R 5 0 R 6 0 R 12 0 R] /D << /OFF [12 0 R] " +
            dConfig + " >> >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>",
        "<< /Type /OCG /Name (A) >>",
        "<< /Type /OCG /Name (B) >>",
        "<< /Type /OCG /Name (C) >>"};
    for (int i = 7; i < 12; ++i) {
        spec.bodies.push_back("null");
    }
    spec.bodies.push_back("<< /Type /OCG /Name (D) >>");
    spec.bodies.insert(spec.bodies.end(), extra.begin(), extra.end());
    return Document::loadFromData(QByteArray::fromStdString(testsupport::buildPdf(spec)));
}

// The tree as "name:check state" lines, indented two spaces a level; headings show no state.
void dump(const OptContentModel &model, const QModelIndex &parent, int level, std::string &out)
{
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const QModelIndex index = model.index(row, 0, parent);
        EXPECT_EQ(model.parent(index), parent);
        out += std::string(static_cast<std::size_t>(level) * 2, ' ') +
               model.data(index, Qt::DisplayRole).toString().toStdString();
        const QVariant check = model.data(index, Qt::CheckStateRole);
        if (check.isValid()) {
            out += check.toInt() == Qt::Checked ? ":on" : ":off";
        }
        if (!(model.flags(index) & Qt::ItemIsEnabled)) {
            out += ":disabled";
        }
        out += "\n";
        dump(model, index, level + 1, out);
    }
}

std::string dump(const OptContentModel &model)
{
    std::string out;
    dump(model, QModelIndex(), 0, out);
    return out;
}

QModelIndex find(const OptContentModel &model, const QString &name, const QModelIndex &parent = QModelIndex())
{
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const QModelIndex index = model.index(row, 0, parent);
        if (model.data(index, Qt::DisplayRole).toString() == name) {
            return index;
        }
        const QModelIndex below = find(model, name, index);
        if (below.isValid()) {
            return below;
        }
    }
    return QModelIndex();
}

bool groupOn(Document &doc, int num)
{
    return frontendtest::coreDoc(doc)->getCatalog()->getOptionalContent()->findOcgByRef({num, 0})->getState() ==
           OptionalContentGroup::On;
}

// Qt's model tester over a model for as long as this lives: what it finds against the item-model contract, on
// building and on every change the model reports, fails the test.
class ContractCheck
{
public:
    explicit ContractCheck(OptContentModel *model)
        : tester(model, QAbstractItemModelTester::FailureReportingMode::Warning)
    {
    }
    ~ContractCheck()
    {
        EXPECT_TRUE(frontendtest::QtMessageCapture::texts().isEmpty())
            << frontendtest::QtMessageCapture::texts().join(u'\n').toStdString();
    }
    ContractCheck(const ContractCheck &) = delete;
    ContractCheck &operator=(const ContractCheck &) = delete;

private:
    frontendtest::QtMessageCapture warnings{QtWarningMsg};
    QAbstractItemModelTester tester;
};

// The names of the items that dataChanged reports, in the order reported.
struct ChangeRecorder
{
    explicit ChangeRecorder(OptContentModel *model)
    {
        QObject::connect(model, &QAbstractItemModel::dataChanged,
                         [this](const QModelIndex &from, const QModelIndex &to, const QList<int> &roles) {
                             EXPECT_EQ(from, to);
                             EXPECT_TRUE(roles.isEmpty());
                             names.push_back(from.data(Qt::DisplayRole).toString().toStdString());
                         });
    }
    std::vector<std::string> names;
};

} // namespace

TEST(OptContentModelTest, TreesReadFromTheOrderArray)
{
    const struct
    {
        const char *config;
        const char *tree;
    } cases[] = {
        // No Order: flat, in the text order of the object numbers.
        {"", "D:off\nA:on\nB:on\nC:on\n"},
        // A heading parents what follows it; an array after a group nests under that group.
        {"/Order [4 0 R [5 0 R 6 0 R] (Head) 12 0 R]", "A:on\n  B:on\n  C:on\nHead\n  D:off\n"},
        // A reference to no group and a direct dictionary make nothing.
        {"/Order [4 0 R 9 0 R << /Type /OCG /Name (X) >> 5 0 R]", "A:on\nB:on\n"},
        // A string written in hexadecimal makes no heading.
        {"/Order [<48656164> 4 0 R (Head) 5 0 R]", "A:on\nHead\n  B:on\n"},
        // A group named twice stays under its first parent.
        {"/Order [4 0 R [5 0 R] 6 0 R [5 0 R 4 0 R]]", "A:on\n  B:on\nC:on\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.config);
        std::unique_ptr<Document> doc = layersDocument(c.config);
        ASSERT_TRUE(doc);
        OptContentModel *model = doc->optionalContentModel();
        ASSERT_TRUE(model);
        ContractCheck contract(model);
        EXPECT_EQ(dump(*model), c.tree);
        EXPECT_EQ(model, doc->optionalContentModel());
    }
}

TEST(OptContentModelTest, OrderArraysThatHoldThemselvesOrNestDeeplyEnd)
{
    // Object 13 is an Order array that holds itself; 14 starts a chain of 1000 arrays, each holding the next.
    std::vector<std::string> extra = {"[4 0 R 13 0 R 5 0 R]"};
    for (int i = 0; i < 1000; ++i) {
        extra.push_back(i + 1 < 1000 ? "[" + testsupport::PdfBuilder::ref(15 + i) + "]" : "[6 0 R]");
    }
    std::unique_ptr<Document> selfDoc = layersDocument("/Order 13 0 R", extra);
    ASSERT_TRUE(selfDoc);
    // The Order entry itself comes resolved: its first nested copy is read, under A, and that copy's own
    // reference to itself is skipped.
    EXPECT_EQ(dump(*selfDoc->optionalContentModel()), "A:on\n  B:on\n");
    std::unique_ptr<Document> chainDoc = layersDocument("/Order [4 0 R 14 0 R]", extra);
    ASSERT_TRUE(chainDoc);
    // The group at the end of the chain lies past the depth read.
    EXPECT_EQ(dump(*chainDoc->optionalContentModel()), "A:on\n");
}

TEST(OptContentModelTest, UncheckingAParentHidesItsChildrenAndKeepsTheirBoxes)
{
    std::unique_ptr<Document> doc = layersDocument("/Order [4 0 R [5 0 R [12 0 R]]]");
    ASSERT_TRUE(doc);
    OptContentModel *model = doc->optionalContentModel();
    ContractCheck contract(model);
    ChangeRecorder spy(model);
    ASSERT_TRUE(model->setData(find(*model, "A"), false, Qt::CheckStateRole));
    EXPECT_EQ(dump(*model), "A:off\n  B:on:disabled\n    D:off:disabled\n");
    EXPECT_FALSE(groupOn(*doc, 4));
    EXPECT_FALSE(groupOn(*doc, 5));
    // All three stand in row 0; their order among themselves is not fixed.
    std::sort(spy.names.begin(), spy.names.end());
    EXPECT_EQ(spy.names, (std::vector<std::string>{"A", "B", "D"}));
    // Nothing changes a second time.
    EXPECT_FALSE(model->setData(find(*model, "A"), false, Qt::CheckStateRole));
    EXPECT_FALSE(model->setData(find(*model, "A"), true, Qt::DisplayRole));

    ASSERT_TRUE(model->setData(find(*model, "A"), true, Qt::CheckStateRole));
    EXPECT_EQ(dump(*model), "A:on\n  B:on\n    D:off\n");
    EXPECT_TRUE(groupOn(*doc, 5));
    EXPECT_FALSE(groupOn(*doc, 12));
}

TEST(OptContentModelTest, RadioGroupsAndLinkActions)
{
    std::unique_ptr<Document> doc =
        layersDocument("/Order [4 0 R 5 0 R 6 0 R (Head) 12 0 R] /RBGroups [[4 0 R 5 0 R 12 0 R (x)]]");
    ASSERT_TRUE(doc);
    OptContentModel *model = doc->optionalContentModel();
    std::optional<ContractCheck> contract(std::in_place, model);
    ChangeRecorder spy(model);
    ASSERT_TRUE(model->setData(find(*model, "D"), true, Qt::CheckStateRole));
    EXPECT_EQ(dump(*model), "A:off\nB:off\nC:on\nHead\n  D:on\n");
    // Sorted by row: D (row 0 under its heading) and A (row 0) in no fixed order, then B.
    const auto rowOrdered = [&spy] {
        EXPECT_EQ(spy.names.size(), 3u);
        std::sort(spy.names.begin(), spy.names.begin() + 2);
        return spy.names;
    };
    EXPECT_EQ(rowOrdered(), (std::vector<std::string>{"A", "D", "B"}));

    // A toggle of A and of the heading's group D; radio groups obeyed only with the preserve flag.
    using CoreState = ::LinkOCGState;
    const auto apply = [&](std::vector<CoreState::StateEntry> entries, bool preserveRB) {
        spy.names.clear();
        Corvane::LinkOCGState link(new Corvane::LinkOCGStatePrivate(QRectF(), entries, preserveRB));
        model->applyLink(&link);
    };
    apply({{CoreState::Toggle, {{4, 0}}}}, false);
    EXPECT_EQ(dump(*model), "A:on\nB:off\nC:on\nHead\n  D:on\n");
    EXPECT_EQ(spy.names, (std::vector<std::string>{"A"}));
    apply({{CoreState::Off, {{4, 0}, {9, 0}}}, {CoreState::On, {{5, 0}}}}, true);
    EXPECT_EQ(dump(*model), "A:off\nB:on\nC:on\nHead\n  D:off\n");
    EXPECT_EQ(rowOrdered(), (std::vector<std::string>{"A", "D", "B"}));
    EXPECT_FALSE(groupOn(*doc, 12));

    // The document makes a new model once the caller deletes its own.
    contract.reset();
    delete model;
    EXPECT_TRUE(doc->optionalContentModel());
}

// A radio-group member that the Order array leaves out switches with the others, but stands in no row to report.
TEST(OptContentModelTest, RadioMemberOutsideTheTreeSwitchesUnreported)
{
    std::unique_ptr<Document> doc = layersDocument("/Order [4 0 R 5 0 R] /RBGroups [[4 0 R 6 0 R]]");
    ASSERT_TRUE(doc);
    OptContentModel *model = doc->optionalContentModel();
    ContractCheck contract(model);
    ASSERT_TRUE(model->setData(find(*model, "A"), false, Qt::CheckStateRole));
    ChangeRecorder spy(model);
    ASSERT_TRUE(model->setData(find(*model, "A"), true, Qt::CheckStateRole));
    EXPECT_FALSE(groupOn(*doc, 6));
    EXPECT_EQ(spy.names, (std::vector<std::string>{"A"}));
}

namespace {

// What make_layer_fixtures.py recorded of PyMuPDF's reading of the layer fixtures.
QJsonArray layerOracle()
{
    QFile file(QString::fromStdString(frontendtest::fixturePath("layers-oracle.json")));
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).array() : QJsonArray();
}

// One line of a layer list: its text, depth, whether it is a heading, and its check state.
struct LayerLine
{
    std::string text;
    int depth;
    bool heading;
    bool on;
    bool operator==(const LayerLine &) const = default;
};

std::ostream &operator<<(std::ostream &out, const LayerLine &line)
{
    return out << std::string(static_cast<std::size_t>(line.depth) * 2, ' ') << line.text
               << (line.heading ? ""
                   : line.on    ? ":on"
                                : ":off");
}

void flatten(const OptContentModel &model, const QModelIndex &parent, int depth, std::vector<LayerLine> &out)
{
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const QModelIndex index = model.index(row, 0, parent);
        const QVariant check = model.data(index, Qt::CheckStateRole);
        out.push_back({model.data(index, Qt::DisplayRole).toString().toStdString(), depth, !check.isValid(),
                       check.toInt() == Qt::Checked});
        flatten(model, index, depth + 1, out);
    }
}

// PyMuPDF lists the entries after a heading at the heading's own depth; the model makes the heading their parent,
// until an entry less deep than the heading ends its array. (The fixtures nest no sibling array after a heading's
// array, which the flat list could not tell from the heading's own.)
std::vector<LayerLine> expectedLines(const QJsonArray &layers)
{
    std::vector<LayerLine> lines;
    std::vector<int> headingDepths;
    for (const QJsonValue &value : layers) {
        const QJsonObject layer = value.toObject();
        const int depth = layer["depth"].toInt();
        while (!headingDepths.empty() && depth < headingDepths.back()) {
            headingDepths.pop_back();
        }
        const bool heading = layer["type"].toString() == "label";
        lines.push_back({layer["text"].toString().toStdString(), depth + static_cast<int>(headingDepths.size()),
                         heading, !heading && layer["on"].toBool()});
        if (heading) {
            headingDepths.push_back(depth);
        }
    }
    return lines;
}

} // namespace

// The fixtures' layer lists against PyMuPDF's layer_ui_configs, and their radio groups (get_layer) against the
// model's: checking each member leaves it the only one on.
TEST(OptContentModelTest, LayerTreesMatchPyMuPDF)
{
    const QJsonArray oracle = layerOracle();
    ASSERT_EQ(oracle.size(), 2);
    for (const QJsonValue &value : oracle) {
        const QJsonObject record = value.toObject();
        SCOPED_TRACE(record["file"].toString().toStdString());
        std::unique_ptr<Document> doc =
            Document::loadFromData(frontendtest::fixture(record["file"].toString().toStdString()));
        ASSERT_TRUE(doc);
        OptContentModel *model = doc->optionalContentModel();
        ASSERT_TRUE(model);
        ContractCheck contract(model);
        std::vector<LayerLine> ours;
        flatten(*model, QModelIndex(), 0, ours);
        EXPECT_EQ(ours, expectedLines(record["layers"].toArray()));

        for (const QJsonValue &group : record["rbgroups"].toArray()) {
            const QJsonArray members = group.toArray();
            for (const QJsonValue &chosen : members) {
                ASSERT_TRUE(model->setData(find(*model, chosen.toString()), true, Qt::CheckStateRole) ||
                            model->data(find(*model, chosen.toString()), Qt::CheckStateRole) == Qt::Checked);
                for (const QJsonValue &member : members) {
                    EXPECT_EQ(model->data(find(*model, member.toString()), Qt::CheckStateRole).toInt() == Qt::Checked,
                              member == chosen)
                        << chosen.toString().toStdString() << " checked, " << member.toString().toStdString();
                }
            }
        }
    }
}

// A check-box change shows in the next rendering as PyMuPDF renders the page with the groups switched alike.
TEST(OptContentModelTest, RenderingFollowsTheCheckBoxesAsPyMuPDFs)
{
    testsupport::TempDir dir;
    for (const QJsonValue &value : layerOracle()) {
        const QJsonObject record = value.toObject();
        for (const QJsonValue &renderValue : record["renders"].toArray()) {
            const QJsonObject render = renderValue.toObject();
            const std::string png = render["png"].toString().toStdString();
            SCOPED_TRACE(png);
            std::unique_ptr<Document> doc =
                Document::loadFromData(frontendtest::fixture(record["file"].toString().toStdString()));
            ASSERT_TRUE(doc);
            OptContentModel *model = doc->optionalContentModel();
            ASSERT_TRUE(
                model->setData(find(*model, render["item"].toString()), render["check"].toBool(), Qt::CheckStateRole));
            const std::string ours = dir.path() + "/" + png;
            ASSERT_TRUE(doc->page(0)->renderToImage(72, 72).save(QString::fromStdString(ours)));
            std::string failure;
            const std::vector<testsupport::PageComparison> figures =
                testsupport::compareWithReference({ours}, {frontendtest::fixturePath(png)}, &failure);
            ASSERT_EQ(figures.size(), 1u) << failure;
            EXPECT_LE(figures[0].outlierPercent, 1.0) << "PSNR " << figures[0].psnr;
        }
    }
}

TEST(OptContentModelTest, LockedDocumentHasNoModel)
{
    std::unique_ptr<Document> locked = Document::loadFromData(frontendtest::fixture("enc-aes-128.pdf"));
    ASSERT_TRUE(locked && locked->isLocked());
    EXPECT_FALSE(locked->optionalContentModel());
}
