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

    // Their messages, tooltips and questions.
    {"norva.ui.sent", {"Sent: ", "已发送：", "Отправлено: ", "已發送："}},
    {"norva.ui.redone", {"Redone: ", "已重做：", "Повторено: ", "已重做："}},
    {"norva.ui.undone", {"Undone: ", "已撤销：", "Отменено: ", "已復原："}},
    {"norva.ui.notSent", {"Not sent: ", "未发送：", "Не отправлено: ", "未發送："}},
    {"norva.ui.exportWritten", {"Export written: ", "已导出：", "Экспорт записан: ", "已匯出："}},
    {"norva.ui.savedBackupTo",
     {"Saved backup to ", "备份已保存到 ", "Резервная копия сохранена в ", "備份已儲存到 "}},
    {"norva.ui.sceneWritten",
     {"Scene written: ", "场景已写入：", "Сценарий записан: ", "場景已寫入："}},
    {"norva.ui.scenesWritten",
     {"Scenes written: ", "全部场景已写入：", "Сценарии записаны: ", "全部場景已寫入："}},
    {"norva.ui.eachOutputSDelaySoThatEvery",
     {"Each output's delay so that every speaker arrives with the latest",
      "设置每个输出的延时，使所有扬声器与最晚到达的一起到达",
      "Задержка каждого выхода, чтобы все динамики приходили вместе с самым поздним",
      "設定每個輸出的延時，使所有揚聲器與最晚到達的一起到達"}},
    {"norva.ui.eachOutputSVolumeSoThatAll",
     {"Each output's volume so that all stand at the target's level over their own bands; the "
      "louder are cut, none is raised above 0 dB",
      "设置每个输出的音量，使所有输出在各自频段内达到目标电平；较响的被衰减，任何输出都不会高于 0 "
      "dB",
      "Громкость каждого выхода, чтобы все стояли на уровне цели в своих полосах; громкие "
      "ослабляются, ни один не поднимается выше 0 дБ",
      "設定每個輸出的音量，使所有輸出在各自頻段內達到目標電平；較響的被衰減，任何輸出都不會高於 0 "
      "dB"}},
    {"norva.ui.eachOutputSBandsFittedToThe",
     {"Each output's bands fitted to the target within its pass band",
      "在每个输出的通带内将其均衡频段拟合到目标曲线",
      "Полосы каждого выхода подгоняются к цели в его полосе пропускания",
      "在每個輸出的通帶內將其均衡頻段擬合到目標曲線"}},
    {"norva.ui.theMostTheEqBandsMayAdd",
     {"The most the EQ bands may add together at any frequency",
      "均衡频段在任一频率上合计提升的上限", "Наибольший суммарный подъём полос EQ на любой частоте",
      "均衡頻段在任一頻率上合計提升的上限"}},
    {"norva.ui.audioThrough1ChooseTheStepsAnd",
     {"Audio through %1. Choose the steps and outputs, then Tune.",
      "音频经由 %1。请选择步骤和输出，然后按调音。",
      "Звук через %1. Выберите шаги и выходы, затем нажмите «Настроить».",
      "音訊經由 %1。請選擇步驟和輸出，然後按調音。"}},
    {"norva.ui.cancelledTheAmplifierHasWhatItHad",
     {"Cancelled: the amplifier has what it had before.", "已取消：功放恢复为之前的状态。",
      "Отменено: в усилителе то, что было раньше.", "已取消：功放恢復為之前的狀態。"}},
    {"norva.ui.notTuned1TheAmplifierHasWhat",
     {"Not tuned: %1. The amplifier has what it had before.", "未调音：%1。功放恢复为之前的状态。",
      "Не настроено: %1. В усилителе то, что было раньше.", "未調音：%1。功放恢復為之前的狀態。"}},
    {"norva.ui.applied1UndoTakesItBack",
     {"Applied: %1 (Undo takes it back).", "已应用：%1（可撤销）。",
      "Применено: %1 («Отменить» вернёт как было).", "已套用：%1（可復原）。"}},
    {"norva.ui.theMicrophoneSCalibrationFileItsResponse",
     {"The microphone's calibration file: its response, taken out of every measurement",
      "话筒的校准文件：其响应会从每次测量中扣除",
      "Файл калибровки микрофона: его характеристика вычитается из каждого измерения",
      "話筒的校準檔案：其響應會從每次測量中扣除"}},
    {"norva.ui.whenSetTheLevelsReadAsDb",
     {"When set, the levels read as dB SPL for a full-scale sweep",
      "设置后，电平以满幅扫频的 dB SPL 表示",
      "Если задано, уровни читаются в дБ SPL для свипа полной шкалы",
      "設定後，電平以滿幅掃頻的 dB SPL 表示"}},
    {"norva.ui.acousticReferenceCh12",
     {"Acoustic reference: Ch %1 %2", "声学基准：通道 %1 %2", "Акустический опорный: канал %1 %2",
      "聲學基準：通道 %1 %2"}},
    {"norva.ui.measuringCh1At2Dbfs",
     {"Measuring Ch %1 at %2 dBFS...", "正在以 %2 dBFS 测量通道 %1...",
      "Измерение канала %1 при %2 dBFS...", "正在以 %2 dBFS 測量通道 %1..."}},
    {"norva.ui.loopbackOnRecordingChannel2",
     {"Loopback on recording channel 2", "环回在录音通道 2", "Петля на канале записи 2",
      "迴路在錄音通道 2"}},
    {"norva.ui.loopbackOnRecordingChannel1",
     {"Loopback on recording channel 1", "环回在录音通道 1", "Петля на канале записи 1",
      "迴路在錄音通道 1"}},
    {"norva.ui.aLoopbackTheRecordingChannelWiredTo",
     {"A loopback: the recording channel wired to the playback, the microphone on the other. An "
      "acoustic reference: that output plays a short sweep first, and arrivals are relative to it",
      "环回：一个录音通道接到播放输出，话筒接另一个。声学基准：该输出先播放一段短扫频，到达时间相对"
      "于它计算",
      "Петля: канал записи соединён с воспроизведением, микрофон — на другом. Акустический "
      "опорный: этот выход сначала играет короткий свип, и времена прихода отсчитываются от него",
      "迴路：一個錄音通道接到播放輸出，話筒接另一個。聲學基準：該輸出先播放一段短掃頻，到達時間相對"
      "於它計算"}},
    {"norva.ui.everyOutputStartsThisQuietATake",
     {"Every output starts this quiet; a take the microphone barely hears is played again louder",
      "每个输出都从这个音量开始；话筒几乎听不到的测量会以更大音量重测",
      "Каждый выход начинает с этой тихой громкости; то, что микрофон едва слышит, повторяется "
      "громче",
      "每個輸出都從這個音量開始；話筒幾乎聽不到的測量會以更大音量重測"}},
    {"norva.ui.eachSpeakerSDistanceToTheListening",
     {"Each speaker's distance to the listening position (the driver's head). The farthest speaker "
      "gets no delay, every other the difference over the speed of sound. Outputs without a "
      "distance keep their delay.",
      "每个扬声器到聆听位置（驾驶员头部）的距离。最远的扬声器不加延时，其他扬声器按距离差除以声速设"
      "置延时。没有填写距离的输出保持原延时。",
      "Расстояние от каждого динамика до места прослушивания (головы водителя). Самый дальний "
      "динамик получает нулевую задержку, остальные — разницу, делённую на скорость звука. Выходы "
      "без расстояния сохраняют свою задержку.",
      "每個揚聲器到聆聽位置（駕駛員頭部）的距離。最遠的揚聲器不加延時，其他揚聲器按距離差除以聲速設"
      "定延時。沒有填寫距離的輸出保持原延時。"}},
    {"norva.ui.theCabinSAirSoundTravels331",
     {"The cabin's air: sound travels 331.3 * sqrt(1 + T / 273.15) m/s",
      "车厢内的空气：声速为 331.3 * sqrt(1 + T / 273.15) m/s",
      "Воздух в салоне: звук идёт со скоростью 331,3 * sqrt(1 + T / 273,15) м/с",
      "車廂內的空氣：聲速為 331.3 * sqrt(1 + T / 273.15) m/s"}},
    {"norva.ui.bandsKeptNumbers1To31As",
     {"Bands kept: numbers 1 to 31, as 1,4-6.", "保持的频段：编号 1 到 31，例如 1,4-6。",
      "Сохраняемые полосы: номера от 1 до 31, например 1,4-6.",
      "保持的頻段：編號 1 到 31，例如 1,4-6。"}},
    {"norva.ui.ch123HzTarget4",
     {"Ch %1, %2-%3 Hz, target %4 at %5 dB: the predicted result is within %6 dB of the target (%7 "
      "dB RMS; %8 dB RMS before). %9 bands used, %10 change.",
      "通道 %1，%2-%3 Hz，目标 %4 位于 %5 dB：预测结果与目标相差不超过 %6 dB（%7 dB RMS；之前 %8 "
      "dB RMS）。使用了 %9 个频段，%10 个有改变。",
      "Канал %1, %2-%3 Гц, цель %4 на уровне %5 дБ: прогноз отличается от цели не более чем на %6 "
      "дБ (%7 дБ RMS; до этого %8 дБ RMS). Использовано полос: %9, изменено: %10.",
      "通道 %1，%2-%3 Hz，目標 %4 位於 %5 dB：預測結果與目標相差不超過 %6 dB（%7 dB RMS；之前 %8 "
      "dB RMS）。使用了 %9 個頻段，%10 個有改變。"}},
    {"norva.ui.eachLeftSpeakerSEqBandsAnd",
     {"Each left speaker's EQ bands and crossovers onto the right speaker of the same place",
      "将每个左侧扬声器的均衡频段和分频复制到同一位置的右侧扬声器",
      "Полосы EQ и кроссоверы каждого левого динамика — на правый динамик того же места",
      "將每個左側揚聲器的均衡頻段和分頻複製到同一位置的右側揚聲器"}},
    {"norva.ui.nothingToMirrorNoOutputPairIs",
     {"Nothing to mirror: no output pair is left and right of one place with different settings "
      "(the speaker positions are set in the routing window).",
      "没有可镜像的内容：没有一对位于同一位置左右两侧且设置不同的输出（扬声器位置在路由窗口中设置）"
      "。",
      "Нечего отражать: нет пары выходов слева и справа от одного места с разными настройками "
      "(позиции динамиков задаются в окне маршрутизации).",
      "沒有可鏡像的內容：沒有一對位於同一位置左右兩側且設定不同的輸出（揚聲器位置在路由視窗中設定）"
      "。"}},
    {"norva.ui.theAmplifierDidNotTake1The",
     {"The amplifier did not take: %1. The window shows what it still holds.",
      "功放没有接受：%1。窗口显示它仍保存的值。",
      "Усилитель не принял: %1. Окно показывает то, что в нём осталось.",
      "功放沒有接受：%1。視窗顯示它仍保存的值。"}},
    {"norva.ui.theAmplifierDidNotConfirm1It",
     {"The amplifier did not confirm: %1. It could not be read back; the window shows the values "
      "sent.",
      "功放没有确认：%1。无法读回；窗口显示已发送的值。",
      "Усилитель не подтвердил: %1. Прочитать его не удалось; окно показывает отправленные "
      "значения.",
      "功放沒有確認：%1。無法讀回；視窗顯示已發送的值。"}},
    {"norva.ui.beforeTheOldestKeptStepOlderSteps",
     {"Before the oldest kept step (older steps dropped)", "最早保留步骤之前（更早的步骤已丢弃）",
      "До самого старого сохранённого шага (более ранние отброшены)",
      "最早保留步驟之前（更早的步驟已丟棄）"}},
    {"norva.ui.asReadFromTheAmplifier",
     {"As read from the amplifier", "从功放读取时的状态", "Как прочитано из усилителя",
      "從功放讀取時的狀態"}},
    {"norva.ui.readTheAmplifier1Outputs",
     {"Read the amplifier: %1 outputs", "已读取功放：%1 个输出", "Усилитель прочитан: выходов %1",
      "已讀取功放：%1 個輸出"}},
    {"norva.ui.theAmplifierIsGoneEditsWaitUntil",
     {"The amplifier is gone; edits wait until it is back", "功放已断开；编辑将等待它重新连接",
      "Усилитель отключён; изменения ждут его возвращения", "功放已斷開；編輯將等待它重新連接"}},
    {"norva.ui.rightClickToNameThisSlot",
     {"Right-click to name this slot", "右键单击以命名此位置",
      "Щёлкните правой кнопкой, чтобы назвать ячейку", "按右鍵以命名此位置"}},
    {"norva.ui.aNameForSlot1OnThis",
     {"A name for slot %1 on this amplifier (kept on this computer; empty removes it):",
      "此功放上位置 %1 的名称（保存在本电脑上；留空则删除）：",
      "Имя ячейки %1 этого усилителя (хранится на этом компьютере; пустое удаляет его):",
      "此功放上位置 %1 的名稱（儲存在本電腦上；留空則刪除）："}},
    {"norva.ui.nameSlot1", {"Name slot %1", "命名位置 %1", "Назвать ячейку %1", "命名位置 %1"}},
    {"norva.ui.levelOfTheTargetS0Db",
     {"Level of the target's 0 dB (clear the measurement's own with Auto):",
      "目标 0 dB 对应的电平（用“自动”恢复测量本身的电平）：",
      "Уровень 0 дБ цели (собственный уровень измерения возвращает «авто»):",
      "目標 0 dB 對應的電平（用「自動」恢復測量本身的電平）："}},
    {"norva.ui.filtersRewOrEqualizerApo",
     {"Filters (REW or Equalizer APO)", "滤波器（REW 或 Equalizer APO）",
      "Фильтры (REW или Equalizer APO)", "濾波器（REW 或 Equalizer APO）"}},
    {"norva.ui.theFileHasFiltersForSeveralChannels",
     {"The file has filters for several channels. Which one?",
      "文件包含多个通道的滤波器。使用哪一个？",
      "В файле фильтры для нескольких каналов. Какой взять?",
      "檔案包含多個通道的濾波器。使用哪一個？"}},
    {"norva.ui.theseLinesCannotBePlacedN1",
     {"These lines cannot be placed:\n%1\n\nPlace the rest?",
      "这些行无法放置：\n%1\n\n放置其余的吗？",
      "Эти строки нельзя разместить:\n%1\n\nРазместить остальные?",
      "這些行無法放置：\n%1\n\n放置其餘的嗎？"}},
    {"norva.ui.variable", {"Variable", "可变", "Переменное", "可變"}},
    {"norva.ui.fromFile", {"From file...", "从文件...", "Из файла...", "從檔案..."}},
    {"norva.ui.targetCurve", {"Target curve", "目标曲线", "Целевая кривая", "目標曲線"}},
    {"norva.ui.targetLevel", {"Target level...", "目标电平...", "Уровень цели...", "目標電平..."}},
    {"norva.ui.targetLevel2", {"Target level", "目标电平", "Уровень цели", "目標電平"}},
    {"norva.ui.targetLevelAuto",
     {"Target level: auto", "目标电平：自动", "Уровень цели: авто", "目標電平：自動"}},
    {"norva.ui.measurement", {"Measurement", "测量", "Измерение", "測量"}},
    {"norva.ui.importFilters", {"Import filters", "导入滤波器", "Импорт фильтров", "匯入濾波器"}},
    {"norva.ui.exportFilters", {"Export filters", "导出滤波器", "Экспорт фильтров", "匯出濾波器"}},
    {"norva.ui.ch1HasNoMeasurement",
     {"Ch %1 has no measurement.", "通道 %1 没有测量。", "У канала %1 нет измерения.",
      "通道 %1 沒有測量。"}},
    {"norva.ui.audioThrough1",
     {"Audio through %1.", "音频经由 %1。", "Звук через %1.", "音訊經由 %1。"}},
    {"norva.ui.setAt1MS2",
     {"Set at %1 m/s: %2.", "按 %1 m/s 设置：%2。", "Установлено при %1 м/с: %2.",
      "按 %1 m/s 設定：%2。"}},
    {"norva.ui.copy1To", {"Copy %1 to", "将 %1 复制到", "Копировать %1 в", "將 %1 複製到"}},
    {"norva.ui.history", {"History", "历史记录", "История", "歷史記錄"}},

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
