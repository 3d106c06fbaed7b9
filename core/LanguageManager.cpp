#include "LanguageManager.h"

#include "LanguageTables.h"
#include "Logging.h"
#include "gcsx_param.h"

#include <QDebug>

namespace
{

void fill(QMap<QString, QString> &map, const LanguageTable &table)
{
    for (int i = 0; i < table.count; ++i)
        map.insert(QString::fromUtf8(table.entries[i].key),
                   QString::fromUtf8(table.entries[i].text));
}

// Texts the tables do not hold, by language (English, Simplified Chinese, Russian,
// Traditional Chinese; nullptr: the English one). First the program's own ("norva." keys), then
// the keys one of the amplifier tool's tables lacks, which would otherwise show as raw keys
// ("router.rrfull" in Russian). The tables themselves are kept as they ship.
struct AddedText {
    const char *key;
    const char *text[4];
};
const AddedText kAddedTexts[] = {
    {"norva.upgradeRunning",
     {"The firmware upgrade is running. Closing now would leave the amplifier without working "
      "firmware: wait until it has finished.",
      "固件升级正在进行。现在关闭会使功放没有可用的固件：请等待升级完成。",
      "Идёт обновление прошивки. Если закрыть программу сейчас, усилитель останется без "
      "рабочей прошивки: дождитесь окончания.",
      "韌體升級正在進行。現在關閉會使功放沒有可用的韌體：請等待升級完成。"}},
    {"norva.quitDuringUpgrade",
     {"A firmware upgrade is running. Quitting now can leave the amplifier without working "
      "firmware, waiting in its loader. Quit anyway?",
      "固件升级正在进行。现在退出可能使功放没有可用的固件，停留在引导程序中。仍然退出吗？",
      "Идёт обновление прошивки. Выход сейчас может оставить усилитель без рабочей прошивки, "
      "в режиме загрузчика. Всё равно выйти?",
      "韌體升級正在進行。現在退出可能使功放沒有可用的韌體，停留在引導程式中。仍然退出嗎？"}},
    {"norva.inLoader",
     {"The amplifier is waiting for firmware: its last upgrade did not finish. Choose the "
      "firmware file for it and press Upgrade.",
      "功放正在等待固件：上次升级没有完成。请选择它的固件文件并按升级。",
      "Усилитель ждёт прошивку: последнее обновление не завершилось. Выберите файл прошивки и "
      "нажмите «Обновить».",
      "功放正在等待韌體：上次升級沒有完成。請選擇它的韌體檔案並按升級。"}},
    {"norva.crcMismatch",
     {"The amplifier did not receive the firmware intact, so it was not started. It is waiting "
      "in its loader: choose the file again and press Upgrade.",
      "功放没有完整收到固件，因此没有启动它。功放正在引导程序中等待：请重新选择文件并按升级。",
      "Усилитель получил прошивку с ошибками, поэтому она не запущена. Он ждёт в загрузчике: "
      "выберите файл ещё раз и нажмите «Обновить».",
      "功放沒有完整收到韌體，因此沒有啟動它。功放正在引導程式中等待：請重新選擇檔案並按升級。"}},
    {"norva.backupSaved",
     {"The amplifier's scenes and settings were backed up to:", "功放的场景和设置已备份到：",
      "Сценарии и настройки усилителя сохранены в резервную копию:", "功放的場景和設定已備份到："}},
    {"norva.backupFailed",
     {"The amplifier's scenes and settings could not be backed up. Go on without a backup?",
      "无法备份功放的场景和设置。不备份继续吗？",
      "Не удалось сохранить резервную копию сценариев и настроек усилителя. Продолжить без неё?",
      "無法備份功放的場景和設定。不備份繼續嗎？"}},
    {"norva.slotUnreadable",
     {"Scene %1 could not be read: no file was written.", "无法读取场景 %1：没有写入文件。",
      "Не удалось прочитать сценарий %1: файл не записан.", "無法讀取場景 %1：沒有寫入檔案。"}},
    {"norva.verifyFailed",
     {"Scene %1 on the amplifier differs from what was written.",
      "功放上的场景 %1 与写入的内容不同。", "Сценарий %1 в усилителе отличается от записанного.",
      "功放上的場景 %1 與寫入的內容不同。"}},
    {"norva.verifying", {"Checking", "正在检查", "Проверка", "正在檢查"}},
    {"norva.slotWriteFailed",
     {"Scene %1 could not be written to the amplifier.", "无法将场景 %1 写入功放。",
      "Не удалось записать сценарий %1 в усилитель.", "無法將場景 %1 寫入功放。"}},
    {"norva.recallFailed",
     {"Scene %1 could not be recalled: the amplifier did not answer as expected. Connect again "
      "to see what it plays.",
      "无法调用场景 %1：功放的应答不符合预期。请重新连接以查看它正在播放的内容。",
      "Не удалось вызвать сценарий %1: усилитель ответил не так, как ожидалось. Подключитесь "
      "снова, чтобы увидеть, что он воспроизводит.",
      "無法調用場景 %1：功放的應答不符合預期。請重新連接以查看它正在播放的內容。"}},
    {"norva.factoryResetErases",
     {"Every setting and every stored scene on the amplifier is erased; a backup is made first.",
      "功放上的所有设置和所有已存场景都将被清除；清除前会先备份。",
      "Все настройки и все сохранённые сценарии усилителя будут стёрты; сначала делается "
      "резервная копия.",
      "功放上的所有設定和所有已存場景都將被清除；清除前會先備份。"}},
    {"norva.loadAllReplaces",
     {"Every scene slot on the amplifier is replaced by the file's scenes; a backup is made "
      "first.",
      "功放上的每个场景位置都将被文件中的场景替换；替换前会先备份。",
      "Все ячейки сценариев усилителя будут заменены сценариями из файла; сначала делается "
      "резервная копия.",
      "功放上的每個場景位置都將被檔案中的場景替換；替換前會先備份。"}},
    {"norva.factoryResetFailed",
     {"The factory reset did not reach the amplifier: its settings were not changed.",
      "恢复出厂设置没有送达功放：它的设置没有改变。",
      "Сброс к заводским настройкам не дошёл до усилителя: его настройки не изменились.",
      "恢復出廠設定沒有送達功放：它的設定沒有改變。"}},
    {"norva.unsentOnClose",
     {"%1 changes could not be sent to the amplifier before closing: it keeps its earlier "
      "values for them.",
      "关闭前有 %1 项更改无法发送到功放：功放保留这些项原来的值。",
      "Перед закрытием не удалось отправить в усилитель изменений: %1. Для них он сохраняет "
      "прежние значения.",
      "關閉前有 %1 項更改無法發送到功放：功放保留這些項原來的值。"}},
    {"norva.fileRefused",
     {"%1 was not loaded: %2. Nothing was sent or changed.",
      "没有加载 %1：%2。没有发送或更改任何内容。",
      "%1 не загружен: %2. Ничего не отправлено и не изменено.",
      "沒有載入 %1：%2。沒有發送或更改任何內容。"}},
    {"norva.deleteFailed",
     {"Scene %1 could not be deleted from the amplifier.", "无法从功放删除场景 %1。",
      "Не удалось удалить сценарий %1 из усилителя.", "無法從功放刪除場景 %1。"}},
    {"norva.upgradeFailed",
     {"The upgrade did not start: the amplifier did not confirm it. Its firmware was not "
      "changed; the program connects to it again.",
      "升级没有开始：功放没有确认。它的固件没有改变；程序将重新连接它。",
      "Обновление не началось: усилитель его не подтвердил. Прошивка не изменилась; программа "
      "подключается к нему снова.",
      "升級沒有開始：功放沒有確認。它的韌體沒有改變；程式將重新連接它。"}},

    // The program's menus and commands.
    {"norva.undo", {"Undo", "撤销", "Отменить", "復原"}},
    {"norva.redo", {"Redo", "重做", "Повторить", "重做"}},
    {"norva.history", {"History...", "历史记录...", "История...", "歷史記錄..."}},
    {"norva.storeA", {"Store A", "存为 A", "Запомнить A", "存為 A"}},
    {"norva.storeB", {"Store B", "存为 B", "Запомнить B", "存為 B"}},
    {"norva.compareAB", {"Compare A/B", "比较 A/B", "Сравнить A/B", "比較 A/B"}},
    {"norva.compareAmp",
     {"Compare with amplifier...", "与功放比较...", "Сравнить с усилителем...", "與功放比較..."}},
    {"norva.measure", {"Measure...", "测量...", "Измерить...", "測量..."}},
    {"norva.carTune", {"Car tune...", "整车调音...", "Настройка автомобиля...", "整車調音..."}},
    {"norva.matchTarget",
     {"Match target...", "匹配目标曲线...", "Подогнать к цели...", "匹配目標曲線..."}},
    {"norva.target", {"Target", "目标曲线", "Цель", "目標曲線"}},
    {"norva.copyEqX",
     {"Copy EQ and crossovers", "复制均衡和分频", "Копировать EQ и кроссоверы", "複製均衡和分頻"}},
    {"norva.pasteEqX",
     {"Paste EQ and crossovers", "粘贴均衡和分频", "Вставить EQ и кроссоверы", "貼上均衡和分頻"}},
    {"norva.pasteEq",
     {"Paste EQ bands only", "仅粘贴均衡频段", "Вставить только полосы EQ", "僅貼上均衡頻段"}},
    {"norva.pasteX",
     {"Paste crossovers only", "仅粘贴分频", "Вставить только кроссоверы", "僅貼上分頻"}},
    {"norva.copyTo", {"Copy to...", "复制到...", "Копировать в...", "複製到..."}},
    {"norva.copyChTo",
     {"Copy Ch %1 to...", "复制通道 %1 到...", "Копировать канал %1 в...", "複製通道 %1 到..."}},
    {"norva.mirror",
     {"Mirror left to right", "左侧镜像到右侧", "Отразить слева направо", "左側鏡像到右側"}},
    {"norva.loadMeasurement",
     {"Load measurement for Ch %1...", "为通道 %1 加载测量...",
      "Загрузить измерение для канала %1...", "為通道 %1 載入測量..."}},
    {"norva.clearMeasurement", {"Clear measurement", "清除测量", "Убрать измерение", "清除測量"}},
    {"norva.smoothing", {"Smoothing", "平滑", "Сглаживание", "平滑"}},
    {"norva.importFilters",
     {"Import filters...", "导入滤波器...", "Импорт фильтров...", "匯入濾波器..."}},
    {"norva.exportFilters",
     {"Export filters...", "导出滤波器...", "Экспорт фильтров...", "匯出濾波器..."}},
    {"norva.nameSlot",
     {"Name slot %1...", "命名位置 %1...", "Назвать ячейку %1...", "命名位置 %1..."}},

    // The measuring, tuning and copying windows.
    {"norva.ui.measure", {"Measure", "测量", "Измерить", "測量"}},
    {"norva.ui.none", {"None", "无", "Нет", "無"}},
    {"norva.ui.notSet", {"not set", "未设置", "не задано", "未設定"}},
    {"norva.ui.microphoneCalibration",
     {"Microphone calibration", "话筒校准", "Калибровка микрофона", "話筒校準"}},
    {"norva.ui.microphoneSensitivity",
     {"Microphone sensitivity", "话筒灵敏度", "Чувствительность микрофона", "話筒靈敏度"}},
    {"norva.ui.outputsToMeasure",
     {"Outputs to measure:", "要测量的输出：", "Измеряемые выходы:", "要測量的輸出："}},
    {"norva.ui.output", {"Output", "输出", "Выход", "輸出"}},
    {"norva.ui.arrivalMs", {"Arrival (ms)", "到达 (ms)", "Приход (мс)", "到達 (ms)"}},
    {"norva.ui.sNDb", {"S/N (dB)", "信噪比 (dB)", "С/Ш (дБ)", "訊噪比 (dB)"}},
    {"norva.ui.result", {"Result", "结果", "Результат", "結果"}},
    {"norva.ui.cancel", {"Cancel", "取消", "Отмена", "取消"}},
    {"norva.ui.close", {"Close", "关闭", "Закрыть", "關閉"}},
    {"norva.ui.everyOutputIsBackAsIt",
     {"Every output is back as it was.", "所有输出已恢复原样。", "Все выходы возвращены как были.",
      "所有輸出已恢復原樣。"}},
    {"norva.ui.cancelled", {"Cancelled.", "已取消。", "Отменено.", "已取消。"}},
    {"norva.ui.cancelling", {"Cancelling...", "正在取消...", "Отмена...", "正在取消..."}},
    {"norva.ui.chooseTheOutputsToMeasure",
     {"Choose the outputs to measure.", "请选择要测量的输出。", "Выберите выходы для измерения.",
      "請選擇要測量的輸出。"}},
    {"norva.ui.noAudioDeviceFound",
     {"No audio device found.", "未找到音频设备。", "Звуковое устройство не найдено.",
      "未找到音訊裝置。"}},
    {"norva.ui.noAmplifierConnectOneToMeasure",
     {"No amplifier: connect one to measure through it.", "没有功放：请连接功放后再测量。",
      "Нет усилителя: подключите его, чтобы измерять через него.",
      "沒有功放：請連接功放後再測量。"}},
    {"norva.ui.playbackIntoTheAmplifier",
     {"Playback (into the amplifier)", "播放（送入功放）", "Воспроизведение (в усилитель)",
      "播放（送入功放）"}},
    {"norva.ui.recordingTheMicrophone",
     {"Recording (the microphone)", "录音（话筒）", "Запись (микрофон)", "錄音（話筒）"}},
    {"norva.ui.timingReference",
     {"Timing reference", "时间基准", "Опорный сигнал времени", "時間基準"}},
    {"norva.ui.amplifierInput", {"Amplifier input", "功放输入", "Вход усилителя", "功放輸入"}},
    {"norva.ui.sweepLength", {"Sweep length", "扫频长度", "Длина свипа", "掃頻長度"}},
    {"norva.ui.sweepLevel", {"Sweep level", "扫频电平", "Уровень свипа", "掃頻電平"}},
    {"norva.ui.sweepCeiling", {"Sweep ceiling", "扫频上限", "Предел свипа", "掃頻上限"}},
    {"norva.ui.theSweepIsNeverPlayedLouder",
     {"The sweep is never played louder than this", "扫频的播放音量绝不超过此值",
      "Свип никогда не звучит громче этого", "掃頻的播放音量絕不超過此值"}},
    {"norva.ui.delaysFromDistances",
     {"Delays from distances", "按距离设置延时", "Задержки по расстояниям", "按距離設定延時"}},
    {"norva.ui.unit", {"Unit", "单位", "Единицы", "單位"}},
    {"norva.ui.temperature", {"Temperature", "温度", "Температура", "溫度"}},
    {"norva.ui.setDelays", {"Set delays", "设置延时", "Установить задержки", "設定延時"}},
    {"norva.ui.notGiven", {"not given", "未填写", "не задано", "未填寫"}},
    {"norva.ui.matchTarget", {"Match target", "匹配目标曲线", "Подгонка к цели", "匹配目標曲線"}},
    {"norva.ui.largestBoostPerBandAndIn",
     {"Largest boost (per band and in sum)", "最大提升（每个频段及总和）",
      "Наибольший подъём (на полосу и в сумме)", "最大提升（每個頻段及總和）"}},
    {"norva.ui.bandsKeptAsTheyAre",
     {"Bands kept as they are", "保持不变的频段", "Полосы без изменений", "保持不變的頻段"}},
    {"norva.ui.matchAgain", {"Match again", "重新匹配", "Подогнать снова", "重新匹配"}},
    {"norva.ui.apply", {"Apply", "应用", "Применить", "套用"}},
    {"norva.ui.compareWithAmplifier",
     {"Compare with amplifier", "与功放比较", "Сравнение с усилителем", "與功放比較"}},
    {"norva.ui.sendScreenValues",
     {"Send screen values", "发送屏幕上的值", "Отправить значения с экрана", "發送螢幕上的值"}},
    {"norva.ui.takeAmplifierValues",
     {"Take amplifier values", "采用功放的值", "Взять значения усилителя", "採用功放的值"}},
    {"norva.ui.theAmplifierCouldNotBeRead",
     {"The amplifier could not be read.", "无法读取功放。", "Не удалось прочитать усилитель.",
      "無法讀取功放。"}},
    {"norva.ui.theAmplifierHoldsWhatTheScreen",
     {"The amplifier holds what the screen shows.", "功放中的值与屏幕显示一致。",
      "Усилитель хранит то же, что на экране.", "功放中的值與螢幕顯示一致。"}},
    {"norva.ui.carTune", {"Car tune", "整车调音", "Настройка автомобиля", "整車調音"}},
    {"norva.ui.file", {"File...", "文件...", "Файл...", "檔案..."}},
    {"norva.ui.timeAlignment",
     {"Time alignment", "时间校准", "Выравнивание по времени", "時間校準"}},
    {"norva.ui.levels", {"Levels", "电平", "Уровни", "電平"}},
    {"norva.ui.target", {"Target", "目标曲线", "Цель", "目標曲線"}},
    {"norva.ui.steps", {"Steps", "步骤", "Шаги", "步驟"}},
    {"norva.ui.largestBoost", {"Largest boost", "最大提升", "Наибольший подъём", "最大提升"}},
    {"norva.ui.outputsToTune",
     {"Outputs to tune:", "要调音的输出：", "Настраиваемые выходы:", "要調音的輸出："}},
    {"norva.ui.delayMs", {"Delay (ms)", "延时 (ms)", "Задержка (мс)", "延時 (ms)"}},
    {"norva.ui.arrivalAfter", {"Arrival after", "调整后到达", "Приход после", "調整後到達"}},
    {"norva.ui.levelDb", {"Level (dB)", "电平 (dB)", "Уровень (дБ)", "電平 (dB)"}},
    {"norva.ui.bands", {"Bands", "频段", "Полосы", "頻段"}},
    {"norva.ui.beforeDbRms", {"Before (dB RMS)", "之前 (dB RMS)", "До (дБ RMS)", "之前 (dB RMS)"}},
    {"norva.ui.afterDbRms", {"After (dB RMS)", "之后 (dB RMS)", "После (дБ RMS)", "之後 (dB RMS)"}},
    {"norva.ui.tune", {"Tune", "调音", "Настроить", "調音"}},
    {"norva.ui.discard", {"Discard", "放弃", "Отменить результат", "放棄"}},
    {"norva.ui.saveReport", {"Save report...", "保存报告...", "Сохранить отчёт...", "儲存報告..."}},
    {"norva.ui.keepTheTuneTheAmplifierPlays",
     {"Keep the tune the amplifier plays now, as one undo step",
      "保留功放现在的调音，作为一个可撤销的步骤",
      "Оставить текущую настройку усилителя одним шагом отмены",
      "保留功放現在的調音，作為一個可復原的步驟"}},
    {"norva.ui.giveTheAmplifierBackWhatIt",
     {"Give the amplifier back what it had before the run", "将功放恢复到运行前的状态",
      "Вернуть усилителю то, что было до запуска", "將功放恢復到執行前的狀態"}},
    {"norva.ui.cancellingEverythingSentIsGivenBack",
     {"Cancelling: everything sent is given back...", "正在取消：已发送的所有内容将被恢复...",
      "Отмена: всё отправленное возвращается...", "正在取消：已發送的所有內容將被恢復..."}},
    {"norva.ui.discardedTheAmplifierHasWhatIt",
     {"Discarded: the amplifier has what it had before.", "已放弃：功放恢复为之前的状态。",
      "Отменено: в усилителе то, что было раньше.", "已放棄：功放恢復為之前的狀態。"}},
    {"norva.ui.copyToTheseOutputs",
     {"Copy to these outputs:", "复制到这些输出：", "Копировать в выходы:", "複製到這些輸出："}},
    {"norva.ui.theseSettings", {"These settings:", "这些设置：", "Эти настройки:", "這些設定："}},
    {"norva.ui.eqBands", {"EQ bands", "均衡频段", "Полосы EQ", "均衡頻段"}},
    {"norva.ui.crossovers", {"Crossovers", "分频", "Кроссоверы", "分頻"}},
    {"norva.ui.volume", {"Volume", "音量", "Громкость", "音量"}},
    {"norva.ui.copy", {"Copy", "复制", "Копировать", "複製"}},

    // Keys the Russian table lacks.
    {"spdifupgrade", {nullptr, nullptr, "Обновление прошивки пульта", nullptr}},
    {"Remout", {nullptr, nullptr, "Пульт", nullptr}},
    {"Mix Source", {nullptr, nullptr, "Источник микширования", nullptr}},
    {"OFF", {nullptr, nullptr, "ВЫКЛ", nullptr}},
    {"30%", {nullptr, nullptr, "30%", nullptr}},
    {"50%", {nullptr, nullptr, "50%", nullptr}},
    {"80%", {nullptr, nullptr, "80%", nullptr}},
    {"100%", {nullptr, nullptr, "100%", nullptr}},
    {"main.low7", {nullptr, nullptr, "Low 7", nullptr}},
    {"main.low8", {nullptr, nullptr, "Low 8", nullptr}},
    {"main.high7", {nullptr, nullptr, "Hi 7", nullptr}},
    {"main.high8", {nullptr, nullptr, "Hi 8", nullptr}},
    {"main.aux7", {nullptr, nullptr, "Aux 7", nullptr}},
    {"main.aux8", {nullptr, nullptr, "Aux 8", nullptr}},
    {"main.restore",
     {nullptr, nullptr, "Вернуть заводские настройки? Все настройки будут сброшены.", nullptr}},
    {"main.restoreOK", {nullptr, nullptr, "Заводские настройки восстановлены", nullptr}},
    {"router.rrfull", {nullptr, nullptr, "RR FULL", nullptr}},
    {"router.centerfull", {nullptr, nullptr, "CENTER FULL", nullptr}},
    {"router.centertw", {nullptr, nullptr, "CENTER TW", nullptr}},
    {"router.centermr", {nullptr, nullptr, "CENTER MR", nullptr}},
    {"router.centerwf", {nullptr, nullptr, "CENTER WF", nullptr}},
    {"router.RoundLeft", {nullptr, nullptr, "ROUND L", nullptr}},
    {"router.RoundRight", {nullptr, nullptr, "ROUND R", nullptr}},
    {"spdif upgrade.title", {nullptr, nullptr, "Обновление пульта", nullptr}},
    {"not remote file",
     {nullptr, nullptr, "Выбранный файл не является файлом обновления пульта", nullptr}},
    {"Tips", {nullptr, nullptr, "Подсказка", nullptr}},
    {"OK", {nullptr, nullptr, "OK", nullptr}},
    {"Failed", {nullptr, nullptr, "Ошибка", nullptr}},
    {"Warning", {nullptr, nullptr, "Внимание", nullptr}},
    {"Inactive file", {nullptr, nullptr, "Недопустимый файл", nullptr}},
    {"writeError", {nullptr, "写入输出文件出错！", "Ошибка записи в файл!", "寫入輸出檔案出錯！"}},
    {"scene.Preset  POS", {nullptr, nullptr, "Текущий сценарий", nullptr}},
    {"scene.Selected", {nullptr, nullptr, "Выбран", nullptr}},
    {"scene.Preset", {nullptr, nullptr, "Вызвать", nullptr}},
    {"scene.Read", {nullptr, nullptr, "Читать", nullptr}},
    {"scene.Write", {nullptr, nullptr, "Записать", nullptr}},
    {"scene.Delete", {nullptr, nullptr, "Удалить", nullptr}},
    {"scene.Save File", {nullptr, nullptr, "В файл", nullptr}},
    {"scene.Load File", {nullptr, nullptr, "Из файла", nullptr}},
    {"scene.title", {nullptr, nullptr, "Сценарии", nullptr}},
    {"scene.Save All", {nullptr, nullptr, "Сохранить все", nullptr}},
    {"scene.Load All", {nullptr, nullptr, "Загрузить все", nullptr}},
    {"scene.Caution", {nullptr, "注意", "Осторожно", "注意"}},
    {"scene.deleteinfo", {nullptr, nullptr, "Удалить этот сценарий?", nullptr}},
    {"scene.deleteFinished", {nullptr, nullptr, "Сценарий удалён!", nullptr}},
    {"scene.saveSceneToFile", {nullptr, nullptr, "Сохранить сценарий в файл", nullptr}},
    {"scene.saveSceneToFileNote", {nullptr, nullptr, "Сохранение файла сценария", nullptr}},
    {"scene.loadSceneFromFile", {nullptr, nullptr, "Загрузить сценарий из файла", nullptr}},
    {"scene.loadSceneFromFileNote", {nullptr, nullptr, "Чтение файла сценария", nullptr}},
    {"scene.writeAll", {nullptr, nullptr, "Записать все сценарии в файл", nullptr}},
    {"scene.write", {nullptr, nullptr, "Запись сценария", nullptr}},
    {"scene.readAll", {nullptr, nullptr, "Прочитать все сценарии из файла", nullptr}},
    {"scene.read", {nullptr, nullptr, "Чтение сценария", nullptr}},
    {"scene.wait", {nullptr, nullptr, "Подождите ...", nullptr}},
    {"scene.saveAllSceneToFileFinishedNote",
     {nullptr, nullptr, "Все сценарии сохранены в файл", nullptr}},
    {"scene.LoadAllSceneFromFileFinishedNote",
     {nullptr, nullptr, "Все сценарии загружены из файла", nullptr}},

    // Keys the Traditional Chinese table lacks (the karaoke microphone window).
    {"KTV", {nullptr, nullptr, nullptr, "K歌"}},
    {"MIC EQ", {nullptr, nullptr, nullptr, "話筒均衡"}},
    {"FREQ", {nullptr, nullptr, nullptr, "頻率"}},
    {"GAIN", {nullptr, nullptr, nullptr, "增益"}},
    {"QS", {nullptr, nullptr, nullptr, "Q值"}},
    {"Mic Volume", {nullptr, nullptr, nullptr, "話筒音量"}},
    {"Echo Volume", {nullptr, nullptr, nullptr, "混響音量"}},
    {"Terble Volume", {nullptr, nullptr, nullptr, "高音音量"}},
    {"Bass Volume", {nullptr, nullptr, nullptr, "低音音量"}},
};

} // namespace

LanguageManager *LanguageManager::instance()
{
    static LanguageManager manager;
    return &manager;
}

LanguageManager::LanguageManager()
    : m_settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("coooo"),
                 QStringLiteral("language"))
{
    fill(m_simplified, simplifiedChineseTable());
    fill(m_english, englishTable());
    fill(m_russian, russianTable());
    fill(m_traditional, traditionalChineseTable());
    setLangMap(savedLanguage());
}

int LanguageManager::savedLanguage() const
{
    bool ok = false;
    const int v = m_settings.value(QStringLiteral("Start/Language")).toInt(&ok);
    return ok ? v : 0;
}

void LanguageManager::setLangMap(int index)
{
    // A negative value from a damaged settings file is out of range too.
    if (index > 3 || index < 0) {
        m_index = 0;
        m_current = &m_english;
        m_settings.setValue(QStringLiteral("Start/Language"), 0);
    } else {
        m_index = index;
        const QMap<QString, QString> *tables[] = {&m_english, &m_simplified, &m_russian,
                                                  &m_traditional};
        m_current = tables[index];
        m_settings.setValue(QStringLiteral("Start/Language"), index);
        qCDebug(lcUi) << "setLangMap" << 53 << index;
    }
    m_settings.sync();
}

QString LanguageManager::text(const QString &key) const
{
    const auto it = m_current->constFind(key);
    if (it != m_current->constEnd())
        return it.value();
    for (const AddedText &e : kAddedTexts) {
        if (key != QLatin1String(e.key))
            continue;
        if (const char *t = e.text[m_index])
            return QString::fromUtf8(t);
        if (e.text[English])
            return QString::fromUtf8(e.text[English]);
        break;
    }
    // A key only the English table holds reads in English rather than as a key.
    const auto english = m_english.constFind(key);
    if (english != m_english.constEnd())
        return english.value();
    qCDebug(lcUi).noquote() << QStringLiteral("find language field [") + key +
                                   QStringLiteral("] failed!!!");
    return key;
}

int LanguageManager::tableSize(int index) const
{
    switch (index) {
    case English:
        return m_english.size();
    case SimplifiedChinese:
        return m_simplified.size();
    case Russian:
        return m_russian.size();
    case TraditionalChinese:
        return m_traditional.size();
    }
    return 0;
}

QStringList speakerPositionNames()
{
    QStringList names;
    for (int i = 0; i < kSpeakerPositions; ++i)
        names << langText(speakerPositionKey(i));
    return names;
}
