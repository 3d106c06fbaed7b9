#include "LanguageManager.h"

#include "LanguageTables.h"
#include "Logging.h"
#include "gcsx_param.h"

#include <QDebug>
#include <QHash>
#include <atomic>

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
    {"norva.ui.levelDb", {"Level (dB)", "电平 (dB)", "Уровень (дБ)", "電平 (dB)"}},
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
    {"norva.ui.cancelledHolds", {"Cancelled. %1", "已取消。%1", "Отменено. %1", "已取消。%1"}},
    {"norva.ui.notTunedHolds",
     {"Not tuned: %1. %2", "未调音：%1。%2", "Не настроено: %1. %2", "未調音：%1。%2"}},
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
    {"norva.ui.timingFound",
     {"Found: loopback or a speaker", "自动：环回或喇叭", "Найти: петля или динамик",
      "自動：迴路或喇叭"}},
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

    {"norva.ch", {"Ch %1", "通道 %1", "Канал %1", "通道 %1"}},
    {"norva.copy.eqBands", {"EQ bands", "EQ 频段", "полосы EQ", "EQ 頻段"}},
    {"norva.copy.crossovers", {"crossovers", "分频", "кроссоверы", "分頻"}},
    {"norva.copy.and", {"%1 and %2", "%1 和 %2", "%1 и %2", "%1 和 %2"}},
    {"norva.diff.on", {"on", "开", "вкл", "開"}},
    {"norva.diff.off", {"off", "关", "выкл", "關"}},
    {"norva.diff.highLevel", {"high level", "高电平", "высокий уровень", "高電平"}},
    {"norva.diff.lowLevel", {"low level", "低电平", "низкий уровень", "低電平"}},
    {"norva.diff.bluetooth", {"Bluetooth", "蓝牙", "Bluetooth", "藍牙"}},
    {"norva.diff.optical", {"optical", "光纤", "оптический", "光纖"}},
    {"norva.diff.player", {"player", "播放器", "плеер", "播放器"}},
    {"norva.diff.source", {"source %1", "音源 %1", "источник %1", "音源 %1"}},
    {"norva.diff.bandOff", {"(off)", "（关）", "(выкл)", "（關）"}},
    {"norva.diff.crossoverOff", {"off (%1)", "关（%1）", "выкл (%1)", "關（%1）"}},
    {"norva.diff.none", {"none", "无", "нет", "無"}},
    {"norva.diff.volume", {"volume", "音量", "громкость", "音量"}},
    {"norva.diff.mute", {"mute", "静音", "без звука", "靜音"}},
    {"norva.diff.delay", {"delay", "延时", "задержка", "延時"}},
    {"norva.diff.phase", {"phase", "相位", "фаза", "相位"}},
    {"norva.diff.eqBypass", {"EQ bypass", "EQ 旁通", "обход EQ", "EQ 旁通"}},
    {"norva.diff.input", {"%1 %2 input %3", "%1 %2 输入 %3", "%1 %2 вход %3", "%1 %2 輸入 %3"}},
    {"norva.diff.level", {"%1 level", "%1 电平", "%1 уровень", "%1 電平"}},
    {"norva.diff.left", {"L", "左", "Л", "左"}},
    {"norva.diff.right", {"R", "右", "П", "右"}},
    {"norva.diff.speakerPosition",
     {"%1 speaker position", "%1 喇叭位置", "%1 положение динамика", "%1 喇叭位置"}},
    {"norva.diff.band", {"%1 band %2", "%1 频段 %2", "%1 полоса %2", "%1 頻段 %2"}},
    {"norva.diff.highPass", {"%1 high-pass", "%1 高通", "%1 ФВЧ", "%1 高通"}},
    {"norva.diff.lowPass", {"%1 low-pass", "%1 低通", "%1 ФНЧ", "%1 低通"}},
    {"norva.diff.masterVolume", {"Master volume", "总音量", "Общая громкость", "總音量"}},
    {"norva.diff.masterMute", {"Master mute", "总静音", "Общее отключение звука", "總靜音"}},
    {"norva.diff.inputVolume", {"Input volume", "输入音量", "Громкость входа", "輸入音量"}},
    {"norva.diff.inputMute", {"Input mute", "输入静音", "Отключение входа", "輸入靜音"}},
    {"norva.diff.sourceSet", {"Source", "音源", "Источник", "音源"}},
    {"norva.diff.remoteTime", {"Remote time", "遥控时间", "Время пульта", "遙控時間"}},
    {"norva.diff.sub", {"Sub", "低音", "Сабвуфер", "低音"}},
    {"norva.diff.subSource", {"Sub source", "低音音源", "Источник сабвуфера", "低音音源"}},
    {"norva.diff.subGain", {"Sub gain", "低音增益", "Усиление сабвуфера", "低音增益"}},
    {"norva.diff.microphone", {"Microphone", "话筒", "Микрофон", "話筒"}},
    {"norva.diff.micVolume", {"Microphone volume", "话筒音量", "Громкость микрофона", "話筒音量"}},
    {"norva.diff.micEcho", {"Microphone echo", "话筒混响", "Эхо микрофона", "話筒混響"}},
    {"norva.diff.micTreble", {"Microphone treble", "话筒高音", "Высокие микрофона", "話筒高音"}},
    {"norva.diff.micBass", {"Microphone bass", "话筒低音", "Низкие микрофона", "話筒低音"}},
    {"norva.diff.micBand",
     {"Microphone band %1", "话筒频段 %1", "Полоса микрофона %1", "話筒頻段 %1"}},
    {"norva.diff.linkX", {"%1 Link X group", "%1 Link X 组", "%1 группа Link X", "%1 Link X 組"}},
    {"norva.diff.linkEq",
     {"%1 Link EQ group", "%1 Link EQ 组", "%1 группа Link EQ", "%1 Link EQ 組"}},
    {"norva.diff.bridge", {"%1 bridge", "%1 桥接", "%1 мост", "%1 橋接"}},
    {"norva.diff.noChange", {"No change", "无更改", "Без изменений", "無更改"}},
    {"norva.diff.changes",
     {"%1 changes: %2", "%1 项更改：%2", "Изменений: %1: %2", "%1 項更改：%2"}},
    {"norva.step.paste",
     {"Paste Ch %1's %2 onto Ch %3", "将通道 %1 的%2粘贴到通道 %3",
      "Вставить %2 канала %1 в канал %3", "將通道 %1 的%2貼上到通道 %3"}},
    {"norva.step.copy",
     {"Copy Ch %1's %2 to Ch %3", "将通道 %1 的%2复制到通道 %3",
      "Копировать %2 канала %1 в канал %3", "將通道 %1 的%2複製到通道 %3"}},
    {"norva.step.mirrorPair", {"%1 to %2", "%1 到 %2", "%1 в %2", "%1 到 %2"}},
    {"norva.step.mirror",
     {"Mirror left to right (Ch %1)", "左声道镜像到右声道（通道 %1）",
      "Зеркально слева направо (каналы %1)", "左聲道鏡像到右聲道（通道 %1）"}},
    {"norva.tune.output", {"output %1", "输出 %1", "выход %1", "輸出 %1"}},
    {"norva.ui.chNotUsed",
     {"Ch %1  not used", "通道 %1  未使用", "Канал %1  не используется", "通道 %1  未使用"}},
    {"norva.ui.measuredAt",
     {"measured at %1 dBFS", "以 %1 dBFS 测量", "измерено при %1 dBFS", "以 %1 dBFS 測量"}},
    {"norva.run.running", {"a measurement is running", "正在测量", "идёт измерение", "正在測量"}},
    {"norva.run.noOutput",
     {"no output to measure", "没有要测量的输出", "нет выхода для измерения", "沒有要測量的輸出"}},
    {"norva.run.noAmplifier",
     {"no amplifier: connect one to measure through it", "没有功放：请连接功放以通过它测量",
      "нет усилителя: подключите его, чтобы измерять через него",
      "沒有功放：請連接功放以透過它測量"}},
    {"norva.run.sweepNeeds",
     {"the sweep needs %1", "扫频需要 %1", "для свипа нужно: %1", "掃頻需要 %1"}},
    {"norva.run.aboveCeiling",
     {"the sweep starts at %1 dBFS, above its ceiling of %2 dBFS",
      "扫频起始电平 %1 dBFS 高于上限 %2 dBFS",
      "свип начинается с %1 dBFS, выше своего предела %2 dBFS",
      "掃頻起始電平 %1 dBFS 高於上限 %2 dBFS"}},
    {"norva.run.digitalSource",
     {"the amplifier plays a digital source: choose the high or low level input to measure",
      "功放正在播放数字音源：请选择高电平或低电平输入进行测量",
      "усилитель играет цифровой источник: для измерения выберите вход высокого или низкого уровня",
      "功放正在播放數位音源：請選擇高電平或低電平輸入進行測量"}},
    {"norva.run.mutesOwed",
     {"the amplifier has not taken the last run's mutes back yet",
      "功放还没有恢复上次测量的静音设置",
      "усилитель ещё не вернул отключения звука прошлого измерения",
      "功放還沒有恢復上次測量的靜音設定"}},
    {"norva.run.soloRefused",
     {"the amplifier did not take the solo", "功放没有接受独奏设置", "усилитель не принял соло",
      "功放沒有接受獨奏設定"}},
    {"norva.recover.ask",
     {"NORVA found that %1.\n\nGive it back now? The amplifier then holds what it had before "
      "that run.",
      "NORVA 发现：%1。\n\n现在恢复吗？功放将恢复为那次运行之前的状态。",
      "NORVA обнаружила: %1.\n\nВернуть сейчас? Усилитель вернётся к тому, что было до того "
      "запуска.",
      "NORVA 發現：%1。\n\n現在恢復嗎？功放將恢復為那次執行之前的狀態。"}},
    {"norva.recover.failed",
     {"What the interrupted run left could not be given back: %1. NORVA asks again at the next "
      "connection.",
      "无法恢复中断的运行所留下的更改：%1。下次连接时 NORVA 会再次询问。",
      "Не удалось вернуть то, что оставил прерванный запуск: %1. NORVA спросит снова при "
      "следующем подключении.",
      "無法恢復中斷的執行所留下的更改：%1。下次連線時 NORVA 會再次詢問。"}},
    {"norva.run.interrupted",
     {"the amplifier still holds what an interrupted measurement changed: give it back first "
      "(norva-ctl recover)",
      "功放仍保留着一次中断的测量所做的更改：请先恢复（norva-ctl recover）",
      "усилитель всё ещё хранит изменения прерванного измерения: сначала верните их "
      "(norva-ctl recover)",
      "功放仍保留著一次中斷的測量所做的更改：請先恢復（norva-ctl recover）"}},
    {"norva.run.referenceSub",
     {"output %1 is a subwoofer and does not play the timing reference's band: choose a mid or "
      "full-range speaker",
      "输出 %1 是低音炮，不能播放计时参考的频段：请选择中音或全频喇叭",
      "выход %1 — сабвуфер и не воспроизводит полосу опорного сигнала: выберите "
      "среднечастотный или широкополосный динамик",
      "輸出 %1 是低音砲，不能播放計時參考的頻段：請選擇中音或全頻喇叭"}},
    {"norva.run.referenceTweeter",
     {"output %1 is a tweeter and must not play the timing reference's low end: choose a mid or "
      "full-range speaker",
      "输出 %1 是高音喇叭，不能播放计时参考的低频部分：请选择中音或全频喇叭",
      "выход %1 — твитер, ему нельзя воспроизводить низы опорного сигнала: выберите "
      "среднечастотный или широкополосный динамик",
      "輸出 %1 是高音喇叭，不能播放計時參考的低頻部分：請選擇中音或全頻喇叭"}},
    {"norva.run.referenceNone",
     {"output %1 has no speaker position: choose a mid or full-range speaker as the timing "
      "reference",
      "输出 %1 没有喇叭位置：请选择中音或全频喇叭作为计时参考",
      "у выхода %1 нет позиции динамика: выберите среднечастотный или широкополосный динамик "
      "как опорный",
      "輸出 %1 沒有喇叭位置：請選擇中音或全頻喇叭作為計時參考"}},
    {"norva.run.noSuchInput",
     {"the amplifier's inputs are 1 to %1: play the sweep into one of them",
      "功放的输入为 1 到 %1：请把扫频信号接入其中之一",
      "входы усилителя: от 1 до %1; подайте свип на один из них",
      "功放的輸入為 1 到 %1：請把掃頻訊號接入其中之一"}},
    {"norva.run.noLoopback",
     {"the recording has no loopback channel", "录音中没有回环声道", "в записи нет канала петли",
      "錄音中沒有迴環聲道"}},
    {"norva.run.noLoopbackFound",
     {"neither recording channel carries a loopback", "两个录音声道都没有回环",
      "ни один канал записи не несёт петлю", "兩個錄音聲道都沒有迴環"}},
    {"norva.run.noTiming",
     {"no recording channel carries a loopback, and no output here plays the speech band to "
      "time by: wire the playback back to a recording channel, or choose an output as the "
      "acoustic reference",
      "没有录音声道带有回环，也没有输出播放语音频段可用于计时：请把播放信号接回一个录音声道，"
      "或选择一个输出作为声学参考",
      "ни один канал записи не несёт петлю, и ни один выход не воспроизводит речевую полосу "
      "для отсчёта времени: заведите воспроизведение обратно на канал записи или выберите "
      "выход как акустический опорный",
      "沒有錄音聲道帶有迴環，也沒有輸出播放語音頻段可用於計時：請把播放訊號接回一個錄音聲道，"
      "或選擇一個輸出作為聲學參考"}},
    {"norva.run.timedBy",
     {"no recording channel carries a loopback: %1's sound times the others",
      "没有录音声道带有回环：以 %1 的声音为其他输出计时",
      "ни один канал записи не несёт петлю: звук %1 служит отсчётом для остальных",
      "沒有錄音聲道帶有迴環：以 %1 的聲音為其他輸出計時"}},
    {"norva.take.clipped",
     {"the microphone clipped on output %1: lower the sweep level",
      "输出 %1 测量时话筒削波：请降低扫频电平",
      "микрофон перегружен на выходе %1: уменьшите уровень свипа",
      "輸出 %1 測量時話筒削波：請降低掃頻電平"}},
    {"norva.take.notHeard",
     {"output %1 was not heard: is a speaker connected? (signal-to-noise %2 dB)",
      "没有听到输出 %1：是否连接了喇叭？（信噪比 %2 dB）",
      "выход %1 не слышен: подключён ли динамик? (сигнал/шум %2 дБ)",
      "沒有聽到輸出 %1：是否連接了喇叭？（訊噪比 %2 dB）"}},
    {"norva.take.latency",
     {"the devices' latency (%1 s) is longer than the take recorded",
      "设备延迟（%1 s）比本次录音更长", "задержка устройств (%1 с) длиннее записанного",
      "裝置延遲（%1 s）比本次錄音更長"}},
    {"norva.take.silent",
     {"the microphone recorded silence: check that it is connected, chosen and not muted",
      "话筒录到的是静音：请检查它是否已连接、已选中且未静音",
      "микрофон записал тишину: проверьте, что он подключён, выбран и не выключен",
      "話筒錄到的是靜音：請檢查它是否已連接、已選中且未靜音"}},
    {"norva.take.loopbackSilent",
     {"recording channel %1, the loopback, is silent: wire the playback back to it",
      "录音声道 %1（回环）是静音：请把播放输出接回到它",
      "канал записи %1 (петля) молчит: соедините с ним выход воспроизведения",
      "錄音聲道 %1（迴環）是靜音：請把播放輸出接回到它"}},
    {"norva.take.loopbackSwapped",
     {"recording channel %1 carries a microphone, not the loopback; channel %2 does: time by "
      "the loopback on recording channel %2",
      "录音声道 %1 是话筒而不是回环；声道 %2 才是：请以录音声道 %2 上的回环计时",
      "канал записи %1 несёт микрофон, а не петлю; петля на канале %2: выберите петлю на "
      "канале записи %2",
      "錄音聲道 %1 是話筒而不是迴環；聲道 %2 才是：請以錄音聲道 %2 上的迴環計時"}},
    {"norva.take.noLoopback",
     {"recording channel %1 carries no loopback (not the clean, flat answer of a wire): wire "
      "the playback back to it, or time by an acoustic reference",
      "录音声道 %1 "
      "上没有回环（不是导线那样干净平直的响应）：请把播放输出接回到它，或使用声学参考计时",
      "на канале записи %1 нет петли (нет чистого ровного отклика провода): соедините с ним "
      "выход воспроизведения или используйте акустическую опору",
      "錄音聲道 %1 "
      "上沒有迴環（不是導線那樣乾淨平直的響應）：請把播放輸出接回到它，或使用聲學參考計時"}},
    {"norva.take.implausible",
     {"output %1's sound arrived %2 ms after the timing reference, which no car allows: check "
      "the timing reference",
      "输出 %1 的声音在计时参考之后 %2 ms 到达，这在汽车中不可能：请检查计时参考",
      "звук выхода %1 пришёл через %2 мс после опорного сигнала, что в автомобиле невозможно: "
      "проверьте опорный сигнал",
      "輸出 %1 的聲音在計時參考之後 %2 ms 到達，這在汽車中不可能：請檢查計時參考"}},
    {"norva.take.referenceNotHeard",
     {"the acoustic timing reference was not heard clearly (signal-to-noise %1 dB): choose a "
      "speaker that plays it, or raise the sweep level",
      "没有清楚听到声学计时参考（信噪比 %1 dB）：请选择能播放它的喇叭，或提高扫频电平",
      "акустическая опора слышна неясно (сигнал/шум %1 дБ): выберите динамик, который её "
      "воспроизводит, или поднимите уровень свипа",
      "沒有清楚聽到聲學計時參考（訊噪比 %1 dB）：請選擇能播放它的喇叭，或提高掃頻電平"}},
    {"norva.take.tooShort",
     {"the recording of output %1 is too short", "输出 %1 的录音太短",
      "запись выхода %1 слишком короткая", "輸出 %1 的錄音太短"}},
    {"norva.audio.noSystem",
     {"the audio system could not be started", "无法启动音频系统",
      "не удалось запустить звуковую систему", "無法啟動音訊系統"}},
    {"norva.audio.noDevice",
     {"no audio device found", "未找到音频设备", "звуковое устройство не найдено",
      "未找到音訊裝置"}},
    {"norva.audio.noSuchDevice",
     {"no audio device '%1'", "没有音频设备“%1”", "нет звукового устройства «%1»",
      "沒有音訊裝置「%1」"}},
    {"norva.audio.noChannel",
     {"%1 has no output channel %2", "%1 没有输出声道 %2", "у %1 нет выходного канала %2",
      "%1 沒有輸出聲道 %2"}},
    {"norva.audio.cannotRecord",
     {"%1 cannot record %2 channels", "%1 无法录制 %2 个声道", "%1 не может записывать %2 канала",
      "%1 無法錄製 %2 個聲道"}},
    {"norva.audio.refused",
     {"the audio device refused: %1", "音频设备拒绝：%1", "звуковое устройство отказало: %1",
      "音訊裝置拒絕：%1"}},
    {"norva.audio.stopped",
     {"the recording device stopped delivering", "录音设备停止了数据传输",
      "устройство записи перестало передавать данные", "錄音裝置停止了資料傳輸"}},
    {"norva.audio.dropped",
     {"the recording dropped out at %1 s: the computer was too busy",
      "录音在 %1 s 处中断：计算机太忙", "запись прервалась на %1 с: компьютер был слишком занят",
      "錄音在 %1 s 處中斷：電腦太忙"}},
    {"norva.audio.droppedFor",
     {"the recording dropped %1 ms at %2 s: the computer was too busy",
      "录音在 %2 s 处丢失了 %1 ms：计算机太忙",
      "запись потеряла %1 мс на %2 с: компьютер был слишком занят",
      "錄音在 %2 s 處遺失了 %1 ms：電腦太忙"}},
    {"norva.audio.noAnswer",
     {"the audio device '%1' did not answer for %2 s: the take was given up",
      "音频设备“%1”在 %2 s 内没有响应：已放弃本次测量",
      "звуковое устройство «%1» не отвечало %2 с: замер прерван",
      "音訊裝置「%1」在 %2 s 內沒有回應：已放棄本次測量"}},
    {"norva.audio.wedged",
     {"an audio device stopped answering earlier: restart NORVA to measure again",
      "先前有音频设备停止响应：请重新启动 NORVA 后再测量",
      "звуковое устройство ранее перестало отвечать: перезапустите NORVA, чтобы измерять снова",
      "先前有音訊裝置停止回應：請重新啟動 NORVA 後再測量"}},
    {"norva.audio.rate",
     {"%1 Hz is more than %2 can run at: choose a rate both devices list",
      "%2 无法以 %1 Hz 运行：请选择两个设备都支持的采样率",
      "%2 не может работать на %1 Гц: выберите частоту, которую поддерживают оба устройства",
      "%2 無法以 %1 Hz 執行：請選擇兩個裝置都支援的取樣率"}},
    {"norva.audio.noVirtualDevice",
     {"no audio device '%1' in the virtual car", "虚拟汽车中没有音频设备“%1”",
      "в виртуальном автомобиле нет звукового устройства «%1»", "虛擬汽車中沒有音訊裝置「%1」"}},
    {"norva.audio.virtualRate",
     {"the virtual car runs at %1 Hz", "虚拟汽车以 %1 Hz 运行",
      "виртуальный автомобиль работает на %1 Гц", "虛擬汽車以 %1 Hz 執行"}},
    {"norva.audio.virtualChannels",
     {"the virtual car plays on channel 1 or 2 and records 1 or 2",
      "虚拟汽车在声道 1 或 2 上播放，录制 1 或 2 个声道",
      "виртуальный автомобиль играет в канал 1 или 2 и записывает 1 или 2 канала",
      "虛擬汽車在聲道 1 或 2 上播放，錄製 1 或 2 個聲道"}},
    {"norva.align.noOutput",
     {"no output to align", "没有要对齐的输出", "нет выходов для выравнивания",
      "沒有要對齊的輸出"}},
    {"norva.align.tooFar",
     {"%1 %2 ms apart, more than the %3 ms the amplifier can delay",
      "%1相差 %2 ms，超过功放可延时的 %3 ms",
      "%1 различаются на %2 мс, больше, чем %3 мс задержки усилителя",
      "%1相差 %2 ms，超過功放可延時的 %3 ms"}},
    {"norva.align.temperature",
     {"the temperature must lie between %1 and %2 °C", "温度必须在 %1 到 %2 °C 之间",
      "температура должна быть от %1 до %2 °C", "溫度必須在 %1 到 %2 °C 之間"}},
    {"norva.align.distance",
     {"output %1: a distance from 0 to %2 m", "输出 %1：距离应为 0 到 %2 m",
      "выход %1: расстояние от 0 до %2 м", "輸出 %1：距離應為 0 到 %2 m"}},
    {"norva.align.distances",
     {"the speakers' distances are", "喇叭的距离", "расстояния до динамиков", "喇叭的距離"}},
    {"norva.align.arrivals",
     {"the speakers' arrivals are", "喇叭的到达时间", "времена прихода звука динамиков",
      "喇叭的到達時間"}},
    {"norva.tune.dip", {"dip at %1 Hz", "%1 Hz 处的凹陷", "провал на %1 Гц", "%1 Hz 處的凹陷"}},
    {"norva.tune.dips",
     {"dips at %1 and %2 Hz", "%1 和 %2 Hz 处的凹陷", "провалы на %1 и %2 Гц",
      "%1 和 %2 Hz 處的凹陷"}},
    {"norva.tune.measuringAll",
     {"Measuring every output together at %1 dBFS...", "正在以 %1 dBFS 同时测量所有输出...",
      "Измерение всех выходов вместе при %1 dBFS...", "正在以 %1 dBFS 同時測量所有輸出..."}},
    {"norva.tune.measuringPair",
     {"Measuring %1 and %2 together at %3 dBFS...", "正在以 %3 dBFS 同时测量%1和%2...",
      "Измерение вместе: %1 и %2 при %3 dBFS...", "正在以 %3 dBFS 同時測量%1和%2..."}},
    {"norva.tune.pairNotMeasured",
     {"outputs %1 and %2 were not measured together: %3", "输出 %1 和 %2 没有被一起测量：%3",
      "выходы %1 и %2 не измерены вместе: %3", "輸出 %1 和 %2 沒有被一起測量：%3"}},
    {"norva.tune.afterNotMeasured",
     {"not measured again after the tune: %1", "调音后没有再次测量：%1",
      "после настройки не измерен повторно: %1", "調音後沒有再次測量：%1"}},
    {"norva.tune.inverted",
     {"%1 is wired inverted: its phase is set to 180°; check its wiring",
      "%1 接线极性相反：其相位已设为 180°；请检查接线",
      "%1 подключён в обратной полярности: его фаза установлена на 180°; проверьте подключение",
      "%1 接線極性相反：其相位已設為 180°；請檢查接線"}},
    {"norva.tune.phaseTurned",
     {"%1 sums best with its neighbours with its phase at %2°: its phase switch is set so",
      "%1 的相位为 %2° 时与相邻喇叭同相叠加：其相位已如此设置",
      "%1 складывается в фазе с соседями при фазе %2°: фаза установлена так",
      "%1 的相位為 %2° 時與相鄰喇叭同相疊加：其相位已如此設置"}},
    {"norva.tune.measuring",
     {"Measuring %1 at %2 dBFS...", "正在以 %2 dBFS 测量%1...", "Измерение: %1 при %2 dBFS...",
      "正在以 %2 dBFS 測量%1..."}},
    {"norva.tune.noPositions",
     {"no output has a speaker position: assign them in the router first",
      "没有输出设置了喇叭位置：请先在路由中设置",
      "ни у одного выхода нет положения динамика: сначала задайте их в маршрутизации",
      "沒有輸出設定了喇叭位置：請先在路由中設定"}},
    {"norva.tune.samePosition",
     {"outputs %1 and %2 are both %3: give each speaker its own position",
      "输出 %1 和 %2 都是 %3：请给每个喇叭设置各自的位置",
      "выходы %1 и %2 оба %3: задайте каждому динамику своё положение",
      "輸出 %1 和 %2 都是 %3：請給每個喇叭設定各自的位置"}},
    {"norva.tune.tweeterNoHpf",
     {"output %1 is a tweeter without a high-pass filter: set one before measuring",
      "输出 %1 是没有高通滤波的高音喇叭：测量前请先设置高通",
      "выход %1 — твитер без ФВЧ: задайте его перед измерением",
      "輸出 %1 是沒有高通濾波的高音喇叭：測量前請先設定高通"}},
    {"norva.tune.holdsBefore",
     {"The amplifier holds what it had before the tune (read back).",
      "功放保持着调音前的设置（已回读确认）。",
      "Усилитель хранит то, что было до настройки (проверено чтением).",
      "功放保持著調音前的設定（已回讀確認）。"}},
    {"norva.tune.holdsChanged",
     {"The amplifier still holds changes on outputs %1 (read back): norva-ctl recover, or the "
      "next start of NORVA, gives them back.",
      "功放的输出 %1 仍保留着更改（已回读确认）：norva-ctl recover 或下次启动 NORVA 时会恢复。",
      "Усилитель всё ещё хранит изменения на выходах %1 (проверено чтением): их вернёт "
      "norva-ctl recover или следующий запуск NORVA.",
      "功放的輸出 %1 仍保留著更改（已回讀確認）：norva-ctl recover 或下次啟動 NORVA 時會恢復。"}},
    {"norva.tune.holdsUnknown",
     {"The amplifier could not be read back: norva-ctl recover, or the next start of NORVA, "
      "gives back what the tune changed.",
      "无法回读功放：norva-ctl recover 或下次启动 NORVA 时会恢复调音所做的更改。",
      "Усилитель не удалось прочитать: изменения настройки вернёт norva-ctl recover или "
      "следующий запуск NORVA.",
      "無法回讀功放：norva-ctl recover 或下次啟動 NORVA 時會恢復調音所做的更改。"}},
    {"norva.tune.hearsNothing",
     {"its router gives it no input: its level is left as it is",
      "路由没有给它任何输入：电平保持不变",
      "маршрутизатор не подаёт на него ни одного входа: уровень оставлен как есть",
      "路由沒有給它任何輸入：電平保持不變"}},
    {"norva.tune.eqRise",
     {"its volume is cut by %1 dB: the new EQ raised its level that much",
      "音量降低 %1 dB：新的均衡使其电平升高了这么多",
      "громкость уменьшена на %1 дБ: новый эквалайзер поднял уровень на столько же",
      "音量降低 %1 dB：新的等化使其電平升高了這麼多"}},
    {"norva.tune.wouldRaise",
     {"matching the others would raise it by %1 dB: its volume is left as it was",
      "要与其他输出一致需提高 %1 dB：音量保持不变",
      "чтобы сравняться с остальными, его нужно поднять на %1 дБ: громкость оставлена как была",
      "要與其他輸出一致需提高 %1 dB：音量保持不變"}},
    {"norva.tune.running", {"a tune is running", "正在调音", "идёт настройка", "正在調音"}},
    {"norva.tune.wholeNotMeasured",
     {"the whole system was not measured: %1", "没有测量整个系统：%1",
      "вся система не измерена: %1", "沒有測量整個系統：%1"}},
    {"norva.tune.measured", {"Measured %1.", "已测量%1。", "Измерено: %1.", "已測量%1。"}},
    {"norva.tune.notMeasured",
     {"output %1 was not measured", "输出 %1 没有被测量", "выход %1 не измерен",
      "輸出 %1 沒有被測量"}},
    {"norva.tune.sending",
     {"Sending the tune...", "正在发送调音...", "Отправка настройки...", "正在傳送調音..."}},
    {"norva.tune.delayLimit",
     {"delay limit: it arrives %1 ms after the others, more than the amplifier's %2 ms of delay "
      "make up for",
      "延时限制：它比其他喇叭晚到 %1 ms，超过功放 %2 ms 延时所能补偿的范围",
      "предел задержки: звук приходит на %1 мс позже остальных, больше, чем покрывают %2 мс "
      "задержки усилителя",
      "延時限制：它比其他喇叭晚到 %1 ms，超過功放 %2 ms 延時所能補償的範圍"}},
    {"norva.tune.eqKept",
     {"EQ left as it was: %1", "EQ 保持不变：%1", "EQ оставлен как был: %1", "EQ 保持不變：%1"}},
    {"norva.tune.dipsLeft",
     {" left alone: cancellations", "未处理：声波抵消", " не тронуты: взаимное гашение",
      "未處理：聲波抵消"}},
    {"norva.tune.eqLinked",
     {"EQ fitted once for its Link EQ group (outputs %1)",
      "EQ 按其 Link EQ 组统一拟合一次（输出 %1）",
      "EQ подобран один раз для его группы Link EQ (выходы %1)",
      "EQ 按其 Link EQ 組統一擬合一次（輸出 %1）"}},
    {"norva.tune.levelNan",
     {"output %1: its level is not a number", "输出 %1：电平不是数值",
      "выход %1: уровень не является числом", "輸出 %1：電平不是數值"}},
    {"norva.tune.levelLimit",
     {"level limit: it would need %1 dB", "电平限制：需要 %1 dB",
      "предел уровня: нужно было бы %1 дБ", "電平限制：需要 %1 dB"}},
    {"norva.tune.targetLimit",
     {"limit: left off the target where the bands may not follow (a reflection's notch, a "
      "roll-off): %1",
      "限制：频段无法跟随之处（反射造成的陷波、滚降）未按目标调整：%1",
      "предел: там, где полосы не могут следовать цели (провал от отражения, спад), цель не "
      "выдержана: %1",
      "限制：頻段無法跟隨之處（反射造成的陷波、滾降）未按目標調整：%1"}},
    {"norva.tune.gone",
     {"the amplifier is gone", "功放已断开", "усилитель отключён", "功放已斷開"}},
    {"norva.tune.notTaken",
     {"the amplifier did not take %1 of the changes", "功放没有接受其中 %1 项更改",
      "усилитель не принял изменений: %1", "功放沒有接受其中 %1 項更改"}},
    {"norva.tune.allCancel",
     {"with every output playing, %1: the speakers cancel each other there; left alone",
      "所有输出同时播放时，%1：喇叭在那里相互抵消；未处理",
      "при игре всех выходов — %1: там динамики гасят друг друга; не тронуто",
      "所有輸出同時播放時，%1：喇叭在那裡相互抵消；未處理"}},
    {"norva.tune.notAllBack",
     {"the tune could not all be taken back: %1", "调音未能全部撤回：%1",
      "настройку не удалось вернуть полностью: %1", "調音未能全部撤回：%1"}},
    {"norva.tune.mutesOwed",
     {"the amplifier did not take the mutes back: outputs %1 may still be muted",
      "功放没有恢复静音设置：输出 %1 可能仍被静音",
      "усилитель не вернул отключения звука: выходы %1 могут оставаться без звука",
      "功放沒有恢復靜音設定：輸出 %1 可能仍被靜音"}},
    {"norva.tune.step",
     {"Car tune: %1 outputs", "汽车调音：%1 个输出", "Настройка автомобиля: выходов %1",
      "汽車調音：%1 個輸出"}},
    {"norva.file.target",
     {"Target (*.txt *.frd *.csv);;All files (*)", "目标 (*.txt *.frd *.csv);;所有文件 (*)",
      "Цель (*.txt *.frd *.csv);;Все файлы (*)", "目標 (*.txt *.frd *.csv);;所有檔案 (*)"}},
    {"norva.file.report",
     {"Car tune report", "汽车调音报告", "Отчёт о настройке автомобиля", "汽車調音報告"}},
    {"norva.file.markdown",
     {"Markdown (*.md);;All files (*)", "Markdown (*.md);;所有文件 (*)",
      "Markdown (*.md);;Все файлы (*)", "Markdown (*.md);;所有檔案 (*)"}},
    {"norva.tune.noAmplifier",
     {"no amplifier: connect one to tune it", "没有功放：请连接功放以进行调音",
      "нет усилителя: подключите его, чтобы настроить", "沒有功放：請連接功放以進行調音"}},
    {"norva.tune.chooseOutputs",
     {"choose the outputs to tune", "请选择要调音的输出", "выберите выходы для настройки",
      "請選擇要調音的輸出"}},
    {"norva.tune.proposal",
     {"%1 outputs tuned: the amplifier plays the proposal. Apply keeps it as one undo step, "
      "Discard gives back what it had.",
      "已调音 %1 个输出：功放正在播放建议值。“应用”将其保存为一个撤销步骤，“放弃”恢复原来的设置。",
      "Настроено выходов: %1. Усилитель играет предложение. «Применить» сохраняет его одним шагом "
      "отмены, «Отклонить» возвращает прежнее.",
      "已調音 %1 "
      "個輸出：功放正在播放建議值。「套用」將其儲存為一個復原步驟，「捨棄」恢復原來的設定。"}},
    {"norva.ui.measurementSource",
     {"output %1 through the amplifier, its EQ, crossovers and volume taken out",
      "经过功放的输出 %1，已去除其 EQ、分频和音量",
      "выход %1 через усилитель, без его EQ, кроссоверов и громкости",
      "經過功放的輸出 %1，已去除其 EQ、分頻和音量"}},
    {"norva.compare.differences",
     {"%1 differences between the screen and the amplifier:", "屏幕与功放之间有 %1 处不同：",
      "Различий между экраном и усилителем: %1:", "螢幕與功放之間有 %1 處不同："}},
    {"norva.step.takeAmplifier",
     {"Take the amplifier's values", "采用功放的数值", "Взять значения усилителя",
      "採用功放的數值"}},
    {"norva.step.play", {"Play %1", "播放 %1", "Играть %1", "播放 %1"}},
    {"norva.step.compare",
     {"Compare: %1 \u2192 %2", "比较：%1 \u2192 %2", "Сравнение: %1 \u2192 %2",
      "比較：%1 \u2192 %2"}},
    {"norva.ui.bandLine",
     {"Band %1: %2 Hz %3 dB Q %4", "频段 %1：%2 Hz %3 dB Q %4", "Полоса %1: %2 Гц %3 дБ Q %4",
      "頻段 %1：%2 Hz %3 dB Q %4"}},
    {"norva.file.measurements",
     {"Measurements (*.txt *.frd *.csv *.cal);;All files (*)",
      "测量文件 (*.txt *.frd *.csv *.cal);;所有文件 (*)",
      "Измерения (*.txt *.frd *.csv *.cal);;Все файлы (*)",
      "測量檔案 (*.txt *.frd *.csv *.cal);;所有檔案 (*)"}},
    {"norva.file.filters",
     {"Filter text (*.txt *.cfg);;All files (*)", "滤波器文本 (*.txt *.cfg);;所有文件 (*)",
      "Текст фильтров (*.txt *.cfg);;Все файлы (*)", "濾波器文字 (*.txt *.cfg);;所有檔案 (*)"}},
    {"norva.file.rew",
     {"REW filter settings (*.txt)", "REW 滤波器设置 (*.txt)", "Настройки фильтров REW (*.txt)",
      "REW 濾波器設定 (*.txt)"}},
    {"norva.file.apo",
     {"Equalizer APO (*.txt)", "Equalizer APO (*.txt)", "Equalizer APO (*.txt)",
      "Equalizer APO (*.txt)"}},
    {"norva.step.match",
     {"Match target: Ch %1", "匹配目标：通道 %1", "Подгонка к цели: канал %1",
      "匹配目標：通道 %1"}},
    {"norva.step.importFilters",
     {"Import filters: Ch %1", "导入滤波器：通道 %1", "Импорт фильтров: канал %1",
      "匯入濾波器：通道 %1"}},
    {"norva.file.calibration",
     {"Calibration (*.txt *.cal *.frd);;All files (*)",
      "校准文件 (*.txt *.cal *.frd);;所有文件 (*)", "Калибровка (*.txt *.cal *.frd);;Все файлы (*)",
      "校準檔案 (*.txt *.cal *.frd);;所有檔案 (*)"}},
    {"norva.ui.outputsMeasured",
     {"%1 of %2 outputs measured.", "已测量 %1 / %2 个输出。", "Измерено выходов: %1 из %2.",
      "已測量 %1 / %2 個輸出。"}},
    {"norva.ui.mutesOwed",
     {" The amplifier did not take the mutes back: outputs %1 may still be muted; they are given "
      "back when it answers again.",
      " 功放没有恢复静音设置：输出 %1 可能仍被静音；功放再次应答时会恢复。",
      " Усилитель не вернул отключения звука: выходы %1 могут оставаться без звука; их вернут, "
      "когда он снова ответит.",
      " 功放沒有恢復靜音設定：輸出 %1 可能仍被靜音；功放再次應答時會恢復。"}},
    {"norva.ui.nothingSent",
     {": nothing was sent.", "：未发送任何内容。", ": ничего не отправлено.",
      "：未傳送任何內容。"}},
    {"norva.ui.logHint",
     {"Log for a problem report: start norva --log FILE", "问题报告日志：用 norva --log 文件 启动",
      "Журнал для отчёта о проблеме: запустите norva --log ФАЙЛ",
      "問題報告日誌：用 norva --log 檔案 啟動"}},
    {"norva.ui.slot", {"Slot %1", "位置 %1", "Ячейка %1", "位置 %1"}},
    {"norva.ui.slotPlaying", {"playing", "正在播放", "играет", "正在播放"}},
    {"norva.ui.slotSelected", {"selected", "已选中", "выбрана", "已選中"}},
    {"norva.legend.measurement",
     {"measurement (%1)", "测量（%1）", "измерение (%1)", "測量（%1）"}},
    {"norva.legend.target",
     {"target: %1, %2 dB", "目标：%1，%2 dB", "цель: %1, %2 дБ", "目標：%1，%2 dB"}},
    {"norva.legend.proposal", {"match proposal", "匹配建议", "предложение подгонки", "匹配建議"}},
    {"norva.legend.beforeTune",
     {"before the car tune", "汽车调音之前", "до настройки автомобиля", "汽車調音之前"}},
    {"norva.tip.eqMode",
     {"Switch between the parametric EQ (frequency, gain and Q per band) and the graphic EQ (fixed "
      "frequencies, gain only)",
      "在参量 EQ（每个频段的频率、增益和 Q）与图示 EQ（固定频率，仅增益）之间切换",
      "Переключение между параметрическим EQ (частота, усиление и Q каждой полосы) и графическим "
      "EQ (фиксированные частоты, только усиление)",
      "在參量 EQ（每個頻段的頻率、增益和 Q）與圖示 EQ（固定頻率，僅增益）之間切換"}},
    {"norva.tip.eqFlat",
     {"Set every band of this output flat", "将此输出的所有频段设为平直",
      "Сделать все полосы этого выхода ровными", "將此輸出的所有頻段設為平直"}},
    {"norva.tip.eqBypass",
     {"Bypass: hear this output without its EQ bands (the crossovers stay)",
      "旁通：不经 EQ 频段收听此输出（分频保留）",
      "Обход: слушать этот выход без полос EQ (кроссоверы остаются)",
      "旁通：不經 EQ 頻段收聽此輸出（分頻保留）"}},
    {"norva.tip.distances",
     {"Set the delays from each speaker's distance to the listening position",
      "根据每个喇叭到聆听位置的距离设置延时",
      "Задать задержки по расстоянию от каждого динамика до места слушателя",
      "根據每個喇叭到聆聽位置的距離設定延時"}},
    {"norva.tip.phase",
     {"Phase: invert this output's polarity (0° or 180°)", "相位：反转此输出的极性（0° 或 180°）",
      "Фаза: инвертировать полярность этого выхода (0° или 180°)",
      "相位：反轉此輸出的極性（0° 或 180°）"}},
    {"norva.tip.mute",
     {"Mute this output", "将此输出静音", "Отключить звук этого выхода", "將此輸出靜音"}},
    {"norva.tip.linkX",
     {"Link X: join this output to a group whose volume, mute and phase move together",
      "Link X：将此输出加入一个音量、静音和相位联动的组",
      "Link X: включить этот выход в группу с общими громкостью, отключением звука и фазой",
      "Link X：將此輸出加入一個音量、靜音和相位連動的組"}},
    {"norva.tip.linkXGroup",
     {"The Link X group this output belongs to", "此输出所属的 Link X 组",
      "Группа Link X, к которой относится этот выход", "此輸出所屬的 Link X 組"}},
    {"norva.tip.linkEq",
     {"Link EQ: join this output to a group whose EQ bands move together",
      "Link EQ：将此输出加入一个 EQ 频段联动的组",
      "Link EQ: включить этот выход в группу с общими полосами EQ",
      "Link EQ：將此輸出加入一個 EQ 頻段連動的組"}},
    {"norva.tip.linkEqGroup",
     {"The Link EQ group this output belongs to", "此输出所属的 Link EQ 组",
      "Группа Link EQ, к которой относится этот выход", "此輸出所屬的 Link EQ 組"}},
    {"norva.tip.delay",
     {"Delay in ms (0 to 10; wheel or arrow keys step 0.01)",
      "延时，单位 ms（0 到 10；滚轮或方向键步进 0.01）",
      "Задержка в мс (от 0 до 10; колесо или стрелки — шаг 0,01)",
      "延時，單位 ms（0 到 10；滾輪或方向鍵步進 0.01）"}},
    {"norva.tip.showEq",
     {"Show this output's EQ and crossovers", "显示此输出的 EQ 和分频",
      "Показать EQ и кроссоверы этого выхода", "顯示此輸出的 EQ 和分頻"}},
    {"norva.tip.inputs",
     {"Which inputs this output hears (the router sets their levels)",
      "此输出接收哪些输入（电平在路由中设置）",
      "Какие входы слышит этот выход (уровни задаются в маршрутизации)",
      "此輸出接收哪些輸入（電平在路由中設定）"}},
    {"norva.tip.impulse",
     {"The impulse response of the chosen output: its level against time from the timing "
      "reference, the arrival marked",
      "所选输出的脉冲响应：相对于计时基准的电平随时间变化，并标出到达时间",
      "Импульсная характеристика выбранного выхода: уровень во времени от опорного сигнала, "
      "отмечен приход звука",
      "所選輸出的脈衝響應：相對於計時基準的電平隨時間變化，並標出到達時間"}},
    {"norva.ui.sumEmpty",
     {"Choose a crossover or a left/right pair to see how it sums.",
      "选择一个分频点或左右一对，查看其叠加效果。",
      "Выберите кроссовер или пару левый/правый, чтобы увидеть их сумму.",
      "選擇一個分頻點或左右一對，查看其疊加效果。"}},
    {"norva.ui.resultsOutputs", {"Outputs", "输出", "Выходы", "輸出"}},
    {"norva.ui.resultsPairs",
     {"Crossovers and pairs", "分频与左右对", "Кроссоверы и пары", "分頻與左右對"}},
    {"norva.ui.meetHz", {"Meet (Hz)", "交汇 (Hz)", "Стык (Гц)", "交匯 (Hz)"}},
    {"norva.ui.phases", {"Phase", "相位", "Фаза", "相位"}},
    {"norva.ui.sumBeforeDb",
     {"Before: worst / mean (dB)", "之前：最差 / 平均 (dB)", "До: худш. / сред. (дБ)",
      "之前：最差 / 平均 (dB)"}},
    {"norva.ui.sumAfterDb",
     {"After: worst / mean (dB)", "之后：最差 / 平均 (dB)", "После: худш. / сред. (дБ)",
      "之後：最差 / 平均 (dB)"}},
    {"norva.ui.sumTogether", {"together", "一起", "вместе", "一起"}},
    {"norva.ui.sumIdeal", {"ideal", "理想", "идеал", "理想"}},
    {"norva.ui.sumWas",
     {"before (level matched)", "之前（电平对齐）", "до (уровень выровнен)", "之前（電平對齊）"}},
    {"norva.ui.sumTitle",
     {"%1 + %2: %3 dB worst, %4 dB mean from the ideal sum",
      "%1 + %2：与理想叠加相差最差 %3 dB，平均 %4 dB",
      "%1 + %2: от идеальной суммы худш. %3 дБ, сред. %4 дБ",
      "%1 + %2：與理想疊加相差最差 %3 dB，平均 %4 dB"}},
    {"norva.ui.impulseEmpty",
     {"Measure an output to see its impulse response.", "测量一个输出以查看其脉冲响应。",
      "Измерьте выход, чтобы увидеть его импульсную характеристику.",
      "測量一個輸出以查看其脈衝響應。"}},
    {"norva.ui.arrival",
     {"%1   arrival %2 ms", "%1   到达 %2 ms", "%1   приход %2 мс", "%1   到達 %2 ms"}},
    {"norva.tip.btl",
     {"BTL: bridge this pair of outputs into one, for a speaker that needs both channels' power",
      "BTL：将这对输出桥接为一路，供需要两个声道功率的喇叭使用",
      "BTL: объединить эту пару выходов мостом для динамика, которому нужна мощность обоих каналов",
      "BTL：將這對輸出橋接為一路，供需要兩個聲道功率的喇叭使用"}},
    {"norva.ui.inUse",
     {"the amplifier is in use by another program", "功放正被另一个程序使用",
      "усилитель занят другой программой", "功放正被另一個程式使用"}},
    {"norva.tip.transfer",
     {"How far the transfer with the amplifier has come (reading or writing every setting, scenes, "
      "firmware)",
      "与功放传输的进度（读取或写入全部设置、场景、固件）",
      "Ход обмена с усилителем (чтение или запись всех настроек, сценариев, прошивки)",
      "與功放傳輸的進度（讀取或寫入全部設定、場景、韌體）"}},
    {"norva.ui.inputPrefix", {"input ", "输入 ", "вход ", "輸入 "}},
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

// The added texts by key, built once (the first look-up may come from a measuring thread).
const AddedText *addedText(const QString &key)
{
    static const QHash<QString, const AddedText *> index = [] {
        QHash<QString, const AddedText *> h;
        for (const AddedText &e : kAddedTexts)
            h.insert(QString::fromUtf8(e.key), &e);
        return h;
    }();
    return index.value(key, nullptr);
}

std::atomic<bool> g_windowLanguage{false};

} // namespace

LanguageManager *LanguageManager::instance()
{
    static LanguageManager manager;
    // The window's languages are started: the shared texts follow them from now on.
    static const bool started = (g_windowLanguage.store(true, std::memory_order_release), true);
    (void)started;
    return &manager;
}

QString sharedText(const char *key)
{
    if (g_windowLanguage.load(std::memory_order_acquire))
        return LanguageManager::instance()->text(QString::fromUtf8(key));
    const AddedText *e = addedText(QString::fromUtf8(key));
    return e && e->text[LanguageManager::English]
               ? QString::fromUtf8(e->text[LanguageManager::English])
               : QString::fromUtf8(key);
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
    if (const AddedText *e = addedText(key)) {
        if (const char *t = e->text[m_index])
            return QString::fromUtf8(t);
        if (e->text[English])
            return QString::fromUtf8(e->text[English]);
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

QStringList programTextKeys()
{
    QStringList keys;
    for (const AddedText &e : kAddedTexts)
        if (qstrncmp(e.key, "norva.", 6) == 0)
            keys << QString::fromUtf8(e.key);
    return keys;
}

QString speakerPositionName(int code)
{
    const char *key = speakerPositionKey(code);
    if (!key)
        return QString();
    if (g_windowLanguage.load(std::memory_order_acquire))
        return LanguageManager::instance()->text(QString::fromUtf8(key));
    return QString::fromLatin1(speakerPositionText(code));
}

QString outputLabel(int ci, int nameType)
{
    const QString ch = sharedText("norva.ch").arg(ci + 1);
    return nameType > 0 && nameType < kSpeakerPositions
               ? ch + QStringLiteral("  ") + speakerPositionName(nameType)
               : ch;
}

QStringList speakerPositionNames()
{
    QStringList names;
    for (int i = 0; i < kSpeakerPositions; ++i)
        names << langText(speakerPositionKey(i));
    return names;
}
