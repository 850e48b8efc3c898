// A two-copy sale receipt rendered to PDF in memory: clsReceiptPrinter
// (JSON sections read through clsJSON, rows laid out on the recorded print
// surface, the document rendered with cairo + pango) against a plain
// cairo/pango loop drawing the same lines at the same places; and the same
// receipt as the ESC/POS raster a thermal printer receives, against its PDF.
// Fonts are loaded before timing starts.

#include <benchmark/benchmark.h>
#include <cairo-pdf.h>
#include <pango/pangocairo.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "frame/registry.h"
#include "platform/print/document_renderer.h"
#include "platform/print/escpos.h"
#include "platform/print/recording_spooler.h"
#include "platform/os/services.h"

namespace {

using namespace zan_pos;

const std::string kHeader = R"({"headerDetail":[{"EngName":"Sunrise Club", "ChiName":"旭日會所", "Value":""}]})";
const std::string kDetail =
    R"({"receiptDetail":[{"EngName":"Receipt Time", "ChiName":"收據時間", "Value":"12.12.26 5:43:36 PM"},)"
    R"({"EngName":"WorkStation", "ChiName":"工作站", "Value":"POS-3"},)"
    R"({"EngName":"Operator", "ChiName":"工作人員", "Value":"amy"},)"
    R"({"EngName":"Transaction ID", "ChiName":"交易編號", "Value":"R-0009"},)"
    R"({"EngName":"Device ID", "ChiName":"收費器", "Value":"3054"}]})";
const std::string kCharges =
    R"({"chargeDetail":[{"EngName":"Room", "ChiName":"房間", "Value":"$50.00"},)"
    R"({"EngName":"Gym", "ChiName":"健身室", "Value":"$20.00"},{"EngName":"", "ChiName":"", "Value":"$5.00"}],)"
    R"("items":[{"TxnID":"12", "ItemName":"Fee", "amount":"10.00", "TxnType":"Cash", "Extra":""},)"
    R"({"TxnID":"13", "ItemName":"Towel", "amount":"", "TxnType":"Card", "Extra":" x2"}]})";
const std::string kUnits = R"({"unitDetail":[{"EngName":"Unit", "ChiName":"單位", "Value":"A-12-3"}]})";
const std::string kPayments =
    R"({"paymentDetail":[{"EngName":"Octopus", "ChiName":"八達通", "Value":"$75.00"},)"
    R"({"EngName":"Remaining", "ChiName":"餘額", "Value":"$120.50"}]})";

// Renders each document to a PDF in memory and keeps nothing.
class PdfInMemory final : public platform::Spooler {
public:
    std::size_t bytes = 0;
    std::string defaultPrinterName() override { return "memory"; }
    std::unique_ptr<platform::RawPrinter> openPrinter(const std::string&) override { return nullptr; }
    std::string printDocument(const std::string&, const platform::PrintDocument& document) override {
        bytes += platform::renderPdf(document, platform::PageSetup{80}).size();
        return "memory";
    }
};

// Rasterises each document at a thermal printer's 203 dpi over its 72 mm head
// and makes the ESC/POS job a direct printer or a raw queue receives.
class EscPosInMemory final : public platform::Spooler {
public:
    std::size_t bytes = 0;
    std::string defaultPrinterName() override { return "memory"; }
    std::unique_ptr<platform::RawPrinter> openPrinter(const std::string&) override { return nullptr; }
    std::string printDocument(const std::string&, const platform::PrintDocument& document) override {
        bytes += platform::escposRasterJob(platform::renderRaster(document, platform::PageSetup{80, 72}, 203)).size();
        return "memory";
    }
};

platform::Services with(std::shared_ptr<platform::Spooler> spooler) {
    platform::Services s;
    s.spooler = std::move(spooler);
    return s;
}

bool printReceipt(ObjectPtr& printer) {
    return printer->invoke("mtdPrintReceipt", {kHeader, kDetail, kCharges, kUnits, kPayments}).toBool();
}

void ours(benchmark::State& state) {
    auto spooler = std::make_shared<PdfInMemory>();
    platform::ScopedServices scope(with(spooler));
    ObjectPtr printer = createObject("ZAN_POS.clsReceiptPrinter");
    printer->invoke("IfInitPrinter");
    if (!printReceipt(printer)) state.SkipWithError("receipt failed");
    for (auto _ : state) benchmark::DoNotOptimize(printReceipt(printer));
    state.counters["pdf_bytes"] = static_cast<double>(spooler->bytes) / static_cast<double>(state.iterations() + 1);
}

// The same receipt through the same class, to the printer's raster instead
// of a PDF: at most 1.5 times the time of `ours`.
void oursEscPos(benchmark::State& state) {
    auto spooler = std::make_shared<EscPosInMemory>();
    platform::ScopedServices scope(with(spooler));
    ObjectPtr printer = createObject("ZAN_POS.clsReceiptPrinter");
    printer->invoke("IfInitPrinter");
    if (!printReceipt(printer)) state.SkipWithError("receipt failed");
    for (auto _ : state) benchmark::DoNotOptimize(printReceipt(printer));
    state.counters["escpos_bytes"] = static_cast<double>(spooler->bytes) / static_cast<double>(state.iterations() + 1);
}

// The lines the receipt draws, taken once from a recorded run.
std::vector<platform::PrintDocument> recordedDocuments() {
    auto recorder = std::make_shared<platform::RecordingSpooler>();
    platform::ScopedServices scope(with(recorder));
    ObjectPtr printer = createObject("ZAN_POS.clsReceiptPrinter");
    printer->invoke("IfInitPrinter");
    printReceipt(printer);
    std::vector<platform::PrintDocument> docs;
    for (auto& d : recorder->documents) docs.push_back(d.document);
    return docs;
}

cairo_status_t append(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

void cairoPango(benchmark::State& state) {
    const auto docs = recordedDocuments();
    std::map<std::pair<double, bool>, PangoFontDescription*> fonts;
    for (const auto& d : docs)
        for (const auto& r : d.runs) {
            auto& f = fonts[{r.fontSize, r.bold}];
            if (!f) {
                f = pango_font_description_from_string("Arial");
                pango_font_description_set_absolute_size(f, r.fontSize * PANGO_SCALE);
                pango_font_description_set_weight(f, r.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
            }
        }
    std::size_t bytes = 0;
    for (auto _ : state) {
        for (const auto& d : docs) {
            std::string pdf;
            cairo_surface_t* surface =
                cairo_pdf_surface_create_for_stream(append, &pdf, 80 / 25.4 * 72, d.bottomTwips / 20 + 8);
            cairo_t* cr = cairo_create(surface);
            PangoLayout* layout = pango_cairo_create_layout(cr);
            for (const auto& r : d.runs) {
                if (r.text.empty()) continue;
                pango_layout_set_font_description(layout, fonts[{r.fontSize, r.bold}]);
                pango_layout_set_text(layout, r.text.data(), static_cast<int>(r.text.size()));
                cairo_move_to(cr, 4 + r.xTwips / 20, 4 + r.yTwips / 20);
                pango_cairo_show_layout(cr, layout);
            }
            g_object_unref(layout);
            cairo_show_page(cr);
            cairo_destroy(cr);
            cairo_surface_finish(surface);
            cairo_surface_destroy(surface);
            bytes += pdf.size();
        }
    }
    state.counters["pdf_bytes"] = static_cast<double>(bytes) / static_cast<double>(state.iterations());
    for (auto& [key, f] : fonts) pango_font_description_free(f);
}

}  // namespace

BENCHMARK(ours)->Name("Receipt/pdf/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(cairoPango)->Name("Receipt/pdf/cairo_pango")->Unit(benchmark::kMillisecond);
BENCHMARK(oursEscPos)->Name("Receipt/escpos/ours")->Unit(benchmark::kMillisecond);
