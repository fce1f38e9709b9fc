// Dialog sizing: measuring a dialog of 40 labelled controls through the window, device-context and
// font calls (hlxNL_CalcDialogGrowthXY), beside measuring the same texts with the font model alone,
// in the same run, so that the ratio is the cost of the window calls around the measuring.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "nls/nl_dialog_sizing.h"
#include "os/ui_dialogs.h"
#include "os/ui_fonts.h"

namespace {

namespace ui = hlx::os::ui;

const ui::FontModel kFont{"Cell", 7, 15, 12};

std::vector<std::u16string> texts() {
    std::vector<std::u16string> out;
    for (int i = 0; i < 40; ++i) out.push_back(u"Verbindung zum Rechner " + std::u16string(static_cast<size_t>(i % 7), u'x'));
    return out;
}

ui::Hwnd dialog() {
    static const ui::Hwnd d = [] {
        ui::DialogModel model;
        model.cx = 400;
        model.cy = 900;
        model.font = kFont;
        uint32_t id = 100;
        int32_t y = 0;
        for (const std::u16string& text : texts()) {
            model.controls.push_back({id++, id % 2 ? "Static" : "Button", text, 0x4, 0, 10, y, 150, 18});
            y += 20;
        }
        return ui::createDialog(model, 0, nullptr, 0);
    }();
    return d;
}

void BM_CalcDialogGrowth(benchmark::State& state) {
    const ui::Hwnd d = dialog();
    float x = 0;
    float y = 0;
    for (auto _ : state) {
        hlxNL_CalcDialogGrowthXY(d, &x, &y);
        benchmark::DoNotOptimize(x);
    }
}
BENCHMARK(BM_CalcDialogGrowth);

void BM_MeasureTextsAlone(benchmark::State& state) {
    const std::vector<std::u16string> all = texts();
    for (auto _ : state) {
        int32_t widest = 0;
        for (const std::u16string& text : all) widest = std::max(widest, ui::measureText(kFont, text).cx);
        benchmark::DoNotOptimize(widest);
    }
}
BENCHMARK(BM_MeasureTextsAlone);

}  // namespace

BENCHMARK_MAIN();
