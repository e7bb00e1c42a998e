/*
 * Builds seeded, synthetic application-log text from a single Random. app_log loops, advancing a
 * LogTime and passing each entry to append_entry, which picks a line layout and fills the message
 * from message() and customer fields from content(). When a secret is due, app_log draws one from
 * secret(), or at fixed fractions of the target size a private-key block from key_block(). It
 * passes the secret as the entry's free text, or appends a block after an announcing line. All
 * choices share the one rng, so adding, dropping or reordering any draw changes every later byte
 * for a seed.
 */
#pragma once
// Generated application logs as services write them, the same bytes for a given seed and size:
// Java, syslog, access, JSON, logfmt and klog lines with their own timestamps, levels and
// components, stack traces and tracebacks, and configuration dumps. In the mixed and the non-ASCII
// kinds about one secret or personal datum per 2 KB sits in a varied context: a key and value, a
// JSON field, a URL, a header, a connection string, a sentence, a key block.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "support/corpora.hpp"

namespace mv::corpora {

// The kind reaches most helpers. It picks the message languages and which customer fields may
// appear, and decides whether emails and addresses use scripts and whether secrets are drawn at
// all. In the non-ASCII kind it also sends the access-log share of entries to the JSON layout.
enum class AppLog {
  mixed,      // English messages, now and then a name or a city with accents
  non_ascii,  // messages and content in several scripts: about 57% of the bytes are not ASCII
  clean,      // the mixed kind's line shapes with no secret, no personal datum, no long identifier
};

namespace app_log_detail {

using corpus_detail::alnum;
using corpus_detail::base64;
using corpus_detail::chars;
using corpus_detail::digits;
using corpus_detail::hex;

// Decimal text of rng.below(below), so number(rng, 256) gives an octet-sized value.
inline std::string number(Random& rng, std::size_t below) { return std::to_string(rng.below(below)); }

// Left-pads with zeros to width and never truncates: padded(7, 2) is "07", while padded(123, 2)
// stays "123".
inline std::string padded(std::uint64_t value, std::size_t width) {
  std::string text = std::to_string(value);
  return std::string(text.size() < width ? width - text.size() : 0, '0') + text;
}

// Log time: starts on 2026-12-16 at midnight UTC and moves forward a little with every line.
struct LogTime {
  // Milliseconds since the start of the log. app_log adds rng.below(400) before each entry, so
  // time never goes backward, and every format below derives all its fields from this one count.
  std::uint64_t ms = 0;

  // Hours wrap at 24 while days are counted apart: ms = 3,723,456 gives 01:02:03, with millis()
  // giving 456.
  std::string hms() const {
    return padded(ms / 3'600'000 % 24, 2) + ":" + padded(ms / 60'000 % 60, 2) + ":" + padded(ms / 1000 % 60, 2);
  }
  // Day of month is 16 plus whole elapsed days; month and year stay fixed in every format.
  std::string day() const { return "2026-12-" + padded(16 + ms / 86'400'000, 2); }
  std::string millis() const { return padded(ms % 1000, 3); }

  std::string iso_z() const { return day() + "T" + hms() + "." + millis() + "Z"; }
  std::string iso_offset() const { return day() + "T" + hms() + "." + millis() + "+01:00"; }
  std::string iso_comma() const { return day() + " " + hms() + "," + millis(); }
  std::string syslog() const { return "Dec " + std::to_string(16 + ms / 86'400'000) + " " + hms(); }
  std::string access() const { return std::to_string(16 + ms / 86'400'000) + "/Dec/2026:" + hms() + " +0000"; }
  // Month digits then day, and a six-digit fraction: the three millisecond digits followed by a
  // fixed three-digit tail.
  std::string klog() const { return "12" + std::to_string(16 + ms / 86'400'000) + " " + hms() + "." + millis() + "417"; }
  // Whole elapsed seconds added to a fixed base, then a dot and the millisecond digits.
  std::string epoch() const { return std::to_string(1797379200 + ms / 1000) + "." + millis(); }
};

// Padded to five characters so the Java layout's columns line up. Listing INFO three times weights
// picks toward it.
inline constexpr std::string_view java_levels[] = {"INFO ", "INFO ", "INFO ", "DEBUG", "WARN ", "ERROR", "TRACE"};
inline constexpr std::string_view lower_levels[] = {"info", "info", "info", "debug", "warn", "error"};
inline constexpr std::string_view klog_levels[] = {"I", "I", "I", "W", "E"};
inline constexpr std::string_view threads[] = {"main", "http-nio-8080-exec-3", "http-nio-8080-exec-11", "pool-4-thread-2",
                                               "scheduling-1", "kafka-consumer-7", "ForkJoinPool.commonPool-worker-5"};
inline constexpr std::string_view loggers[] = {
    "com.acme.orders.OrderService", "com.acme.billing.InvoiceRenderer", "o.s.web.servlet.DispatcherServlet",
    "com.acme.auth.LoginController", "org.hibernate.SQL",              "com.acme.shipping.CarrierClient",
    "c.z.hikari.pool.HikariPool",   "com.acme.search.IndexUpdater"};
inline constexpr std::string_view components[] = {"api",     "worker",  "scheduler", "auth-svc", "billing",  "gateway",
                                                  "search",  "mailer",  "cdn-edge",  "payments", "inventory"};
inline constexpr std::string_view hosts[] = {"web-01", "web-03", "db-replica-2", "ip-internal-17", "edge-fra-4",
                                             "batch-7"};
inline constexpr std::string_view processes[] = {"nginx", "sshd", "cron", "systemd", "dockerd", "postfix/smtpd",
                                                 "kernel"};
inline constexpr std::string_view go_files[] = {"controller.go", "reflector.go", "server.go", "leaderelection.go",
                                                "cache.go"};
inline constexpr std::string_view methods[] = {"GET", "GET", "GET", "POST", "PUT", "DELETE", "PATCH"};
inline constexpr std::string_view paths[] = {"/api/v2/orders",       "/api/v2/products/search", "/static/app.js",
                                             "/healthz",             "/api/v1/users/me",        "/checkout/confirm",
                                             "/images/banner@2x.png", "/graphql"};
inline constexpr std::string_view agents[] = {
    "Mozilla/5.0 (X11; Linux x86_64; rv:121.0) Gecko/20100101 Firefox/121.0",
    "Mozilla/5.0 (iPhone; CPU iPhone OS 17_2 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) Mobile/15E148",
    "curl/8.5.0", "okhttp/4.12.0", "kube-probe/1.29"};
inline constexpr std::string_view vhosts[] = {"shop.acme.test", "api.acme.test", "cdn.acme.test"};
inline constexpr std::string_view statuses[] = {"200", "200", "200", "200", "304", "201", "404", "500", "302"};

// Messages with '#' where a number goes.
inline constexpr std::string_view english[] = {
    "order # reserved for checkout",
    "cache miss for product #, loading from store",
    "retrying upstream call to payments-v2 (attempt #/5)",
    "GC pause #ms, heap after collection #MB",
    "session started for tenant #",
    "request completed in #ms",
    "connection pool at #/64, waiting for a free connection",
    "job # finished: # items processed, # skipped",
    "invoice # rendered as PDF (# pages)",
    "rate limit reached for tenant #, backing off #ms",
    "scheduled task cleanup-expired-carts removed # rows",
    "health check passed",
    "TLS handshake with carrier API took #ms",
    "feature flag new_checkout evaluated to true for # of 100 users",
    "configuration reloaded from /etc/acme/app.yaml",
    "queue depth # above threshold, scaling workers",
    "websocket closed by client, code #",
    "slow query took #ms: SELECT id, status FROM orders WHERE tenant_id = ? LIMIT 50",
    "failed to parse header X-Forwarded-For, ignoring it",
    "shipment # handed to carrier",
    "thumbnail generated at #x# in #ms",
    "user preferences saved",
    "could not reach search index, serving stale results",
    "batch of # events flushed to the warehouse"};

// Read only through localised(); each table keeps '#' placeholders the same way as the English
// one.
inline constexpr std::string_view russian[] = {
    "заказ №# зарезервирован для оформления",
    "повторная попытка запроса к платёжному шлюзу (попытка #/5)",
    "промах кэша для товара #, загрузка из хранилища",
    "счёт # сформирован в PDF (# стр.)",
    "ошибка соединения с базой данных, повтор через # мс",
    "пользователь вошёл в систему, сеанс продлён на # минут",
    "отправление # передано курьерской службе"};
inline constexpr std::string_view greek[] = {
    "η παραγγελία # δεσμεύτηκε για ολοκλήρωση",
    "αποτυχία σύνδεσης με τον διακομιστή, νέα προσπάθεια σε # ms",
    "ο χρήστης συνδέθηκε επιτυχώς",
    "το τιμολόγιο # δημιουργήθηκε (# σελίδες)",
    "η ουρά έχει # μηνύματα σε αναμονή"};
inline constexpr std::string_view chinese[] = {
    "订单#已预留，等待付款",
    "用户登录成功，会话有效期#分钟",
    "连接数据库失败，#毫秒后重试",
    "缓存未命中：商品#，正在从存储加载",
    "发票#已生成（共#页）",
    "物流单#已交给快递公司处理"};
inline constexpr std::string_view japanese[] = {
    "注文#を確保しました。お支払いをお待ちしています",
    "ユーザーがログインしました",
    "データベースへの接続に失敗しました。#ミリ秒後に再試行します",
    "キャッシュミス：商品#をストレージから読み込み中",
    "請求書#を作成しました（#ページ）"};
inline constexpr std::string_view arabic[] = {
    "تم حجز الطلب # بانتظار الدفع",
    "تم تسجيل دخول المستخدم بنجاح",
    "فشل الاتصال بقاعدة البيانات، إعادة المحاولة بعد # مللي ثانية",
    "تم إنشاء الفاتورة # بنجاح"};
inline constexpr std::string_view hindi[] = {
    "ऑर्डर # भुगतान के लिए आरक्षित किया गया",
    "उपयोगकर्ता सफलतापूर्वक लॉग इन हुआ",
    "डेटाबेस से कनेक्शन विफल, # मिलीसेकंड बाद पुनः प्रयास",
    "चालान # तैयार किया गया (# पृष्ठ)"};
inline constexpr std::string_view latin[] = {
    "commande # réservée, paiement en attente",
    "échec de connexion à la base de données, nouvel essai dans # ms",
    "l’utilisateur s’est connecté depuis un nouvel appareil",
    "Bestellung # für die Kasse reserviert",
    "Rechnung # erstellt, Größe # KB",
    "Verbindung zum Zahlungsdienst fehlgeschlagen, nächster Versuch in # ms",
    "pedido # reservado, pago pendiente",
    "el usuario inició sesión en la aplicación móvil",
    "Sipariş # için ödeme alındı, teşekkürler"};
// Each starts with a space so it can be appended directly onto a message.
inline constexpr std::string_view emoji[] = {" ✅", " ⚠️", " 🚀", " 📦", " 🔥", " 🙂"};

// Customer content that a localised shop writes into its logs.
inline constexpr std::string_view names[] = {"Иван Петров",   "Ελένη Παπαδοπούλου", "王伟",           "佐藤 花子",
                                             "محمد الأحمد", "अनीता शर्मा",        "Zoë Lefèvre",    "Jürgen Groß",
                                             "José Núñez",    "Ольга Смирнова",     "Γιώργος Νικολάου"};
inline constexpr std::string_view cities[] = {"Москва",  "Θεσσαλονίκη", "北京",  "東京",   "القاهرة",
                                              "नई दिल्ली", "Zürich",      "Genève", "München", "São Paulo"};
inline constexpr std::string_view queries[] = {"无线耳机 降噪",       "ノイズキャンセリング ヘッドホン", "зимние ботинки",
                                               "παπούτσια τρεξίματος", "سماعات لاسلكية",                 "मोबाइल कवर",
                                               "crème hydratante",     "Kaffeemühle elektrisch"};
inline constexpr std::string_view comments[] = {
    "Доставка задержалась на два дня, но курьер был очень вежлив",
    "Το προϊόν ήρθε γρήγορα και ήταν ακριβώς όπως στη φωτογραφία",
    "质量很好，包装也很仔细，下次还会再来购买",
    "サイズがぴったりでした。色も写真どおりで満足しています",
    "المنتج ممتاز والتوصيل كان سريعاً جداً، شكراً لكم",
    "सामान समय पर पहुँचा और गुणवत्ता बहुत अच्छी है",
    "Très bon produit, livré rapidement, je recommande à tous mes collègues",
    "Die Größe passt nicht, ich möchte den Artikel gern zurückschicken"};
inline constexpr std::string_view sent_to[] = {"чек отправлен на ",  "η απόδειξη στάλθηκε στο ", "收据已发送至",
                                               "領収書の送信先：",   "تم إرسال الإيصال إلى ",    "रसीद भेजी गई: ",
                                               "reçu envoyé à ",     "Beleg gesendet an "};
// Some entries still carry accented letters, one source of the mixed kind's small non-ASCII share.
inline constexpr std::string_view ascii_names[] = {"Anna Muster", "Bob Smith", "Chloé Dubois", "Jürg Keller", "Li Wei",
                                                   "Maria Rossi"};
inline constexpr std::string_view ascii_cities[] = {"Zürich", "Genève", "Basel", "Lyon", "Boston", "Leeds"};
inline constexpr std::string_view ascii_queries[] = {"wireless headphones", "crème hydratante", "coffee grinder",
                                                     "usb-c cable 2m"};

// Copies a picked message byte by byte, replacing each '#' with a fresh number: below 100,000 one
// time in five, otherwise below 1000. Multi-byte UTF-8 characters pass through intact because none
// of their bytes equals '#'.
template <std::size_t N>
std::string fill_numbers(Random& rng, const std::string_view (&messages)[N]) {
  std::string out;
  for (char c : rng.pick(messages)) {
    if (c == '#') out += number(rng, rng.percent(20) ? 100'000 : 1000);
    else out += c;
  }
  return out;
}

// Values 0 to 5 select a script table; every other value, including 6, falls to the accented Latin
// table.
inline std::string localised(Random& rng, std::size_t language) {
  switch (language) {
    case 0: return fill_numbers(rng, russian);
    case 1: return fill_numbers(rng, greek);
    case 2: return fill_numbers(rng, chinese);
    case 3: return fill_numbers(rng, japanese);
    case 4: return fill_numbers(rng, arabic);
    case 5: return fill_numbers(rng, hindi);
    default: return fill_numbers(rng, latin);
  }
}

// In the non-ASCII kind most messages are one to six sentences in one language.
inline std::string message(Random& rng, AppLog kind) {
  // Every kind but non-ASCII returns a single English message here, and non-ASCII does so too 8%
  // of the time.
  if (kind != AppLog::non_ascii || rng.percent(8)) return fill_numbers(rng, english);
  // Rolls 0..11 map to languages 0..5 twice each (2 in 13 apiece), and only roll 12 maps to 6. For
  // example, roll 9 gives 9 % 6 = 3.
  const std::size_t roll = rng.below(13);
  const std::size_t language = roll < 12 ? roll % 6 : 6;  // accented Latin the least often
  std::string text = localised(rng, language);
  // Adds zero to five more sentences in the same language, joined by "; ", so a message holds one
  // to six.
  for (std::size_t more = rng.below(6); more > 0; --more) text += "; " + localised(rng, language);
  if (rng.percent(15)) text += rng.pick(emoji);
  return text;
}

// A customer's name, city, search or review as a field of the line; no name in the clean kind,
// reviews only in the non-ASCII kind.
inline std::string content(Random& rng, AppLog kind, bool json, bool review = false) {
  const bool scripts = kind == AppLog::non_ascii;
  std::string_view key;
  std::string_view value;
  // review forces the comment case. Otherwise the range grows with the kind: clean draws 0..1
  // (city or query), mixed 0..2 (adding a customer name), and non-ASCII 0..3 (adding a review as
  // well).
  switch (review ? 3 : rng.below(kind == AppLog::clean ? 2 : scripts ? 4 : 3)) {
    case 0: key = "city"; value = scripts ? rng.pick(cities) : rng.pick(ascii_cities); break;
    case 1: key = "query"; value = scripts ? rng.pick(queries) : rng.pick(ascii_queries); break;
    case 2: key = "customer"; value = scripts ? rng.pick(names) : rng.pick(ascii_names); break;
    default: key = "comment"; value = rng.pick(comments); break;
  }
  // Values are inserted unescaped, so both forms rely on the tables holding no quote or backslash.
  if (json) return ",\"" + std::string(key) + "\":\"" + std::string(value) + "\"";
  return " " + std::string(key) + "=\"" + std::string(value) + "\"";
}

// Backslashes only quotes and backslashes. Newlines and other control bytes pass through, so
// callers hand it single-line text.
inline std::string json_escaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

inline constexpr std::string_view upper_digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
// Letters, digits, '_' and '-' form the body of most token shapes below.
inline constexpr std::string_view token_chars = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-";
inline constexpr std::string_view key_names[] = {"token",         "api_key", "apiKey", "access_token", "client_secret",
                                                 "password",      "passwd",  "secret", "auth",         "X-Api-Key",
                                                 "refresh_token", "pwd"};
// Joined after a key name, these give shapes such as token=..., password: ..., or auth=" followed
// directly by the value.
inline constexpr std::string_view key_separators[] = {"=", ": ", "=\"", " = ", ":"};

// A secret value in one of the ways logs carry one.
inline std::string token_in_context(Random& rng, const std::string& value, std::string_view env_name) {
  // Wraps the value in one of five contexts: a sentence, a key with separator, an assignment to
  // env_name (the only case that reads it), a URL query parameter, or a one-field JSON object.
  switch (rng.below(5)) {
    case 0: return "using credential " + value + " for upload";
    case 1: return std::string(rng.pick(key_names)) + std::string(rng.pick(key_separators)) + value;
    case 2: return std::string(env_name) + "=" + value;
    case 3: return "POST https://api.partner.test/v1/hooks?key=" + value + "&retry=1";
    default: return "{\"" + std::string(rng.pick(key_names)) + "\": \"" + value + "\"}";
  }
}

// In the non-ASCII kind, half of the addresses use script local parts and domains. All others join
// an ASCII local part, a number below 100, '@' and an ASCII domain.
inline std::string email(Random& rng, AppLog kind) {
  constexpr std::string_view ascii[] = {"jane.doe", "m.keller+shop", "support", "l.wei", "chloe_dubois", "ops-alerts"};
  constexpr std::string_view scripts[] = {"андрей.смирнов", "müller", "ελένη", "王伟", "josé.núñez", "s.tanaka"};
  constexpr std::string_view domains[] = {"example.com", "firma.ch", "mail.test", "acme.io"};
  constexpr std::string_view script_domains[] = {"почта.рф", "beispiel.de", "παράδειγμα.gr", "例子.中国", "example.com"};
  if (kind == AppLog::non_ascii && rng.percent(50))
    return std::string(rng.pick(scripts)) + "@" + std::string(rng.pick(script_domains));
  return std::string(rng.pick(ascii)) + number(rng, 100) + "@" + std::string(rng.pick(domains));
}

inline std::string ipv4(Random& rng) {
  constexpr std::string_view nets[] = {"203.0.113.", "198.51.100.", "10.12.", "192.168.", "185.220."};
  std::string net(rng.pick(nets));
  // Three-octet prefixes are ten or more characters long and two-octet ones shorter, so only the
  // latter get a middle octet. "10.12." (6 characters) gains two octets, "203.0.113." (10
  // characters) only the final one.
  if (net.size() < 10) net += number(rng, 256) + ".";
  return net + number(rng, 256);
}

inline std::string uuid(Random& rng) {
  // Keeps the version-4 layout: the third group starts with 4 and the fourth with one of 8, 9, a
  // or b, giving groups of 8, 4, 4, 4 and 12 hex characters.
  return chars(rng, hex, 8) + "-" + chars(rng, hex, 4) + "-4" + chars(rng, hex, 3) + "-" +
         std::string(1, "89ab"[rng.below(4)]) + chars(rng, hex, 3) + "-" + chars(rng, hex, 12);
}

inline std::string phone(Random& rng) {
  // Four fixed national formats; only the trailing digit groups are random.
  switch (rng.below(4)) {
    case 0: return "+41 79 " + digits(rng, 3) + " " + digits(rng, 2) + " " + digits(rng, 2);
    case 1: return "(044) " + digits(rng, 3) + "-" + digits(rng, 2) + "-" + digits(rng, 2);
    case 2: return "+1-202-555-" + digits(rng, 4);
    default: return "0049 30 " + digits(rng, 7);
  }
}

inline std::string card(Random& rng) {
  // Fixed leading digits with random remainders: the first two forms yield 16 digits (12+4 and
  // 2+14), the third 15 (4+6+5).
  switch (rng.below(3)) {
    case 0: return "4111 1111 1111 " + digits(rng, 4);
    case 1: return "55" + digits(rng, 14);
    default: return "3782-" + digits(rng, 6) + "-" + digits(rng, 5);
  }
}

inline std::string address(Random& rng, AppLog kind) {
  constexpr std::string_view ascii[] = {"Bahnhofstrasse 12, 8001 Zürich", "221B Baker Street, London",
                                        "Hauptstraße 5, 10115 Berlin", "12 rue de la Paix, 75002 Paris"};
  constexpr std::string_view scripts[] = {"ул. Тверская, д. 7, кв. 12, Москва", "東京都千代田区丸の内1-9-1",
                                          "Οδός Ερμού 25, Αθήνα", "北京市朝阳区建国路88号"};
  constexpr std::string_view labels[] = {"address: ", "Street: ", "addr=", "billing address = "};
  // The label is always drawn first; then the non-ASCII kind takes a script address half the time,
  // and every other case an ASCII one.
  return std::string(rng.pick(labels)) +
         std::string(kind == AppLog::non_ascii && rng.percent(50) ? rng.pick(scripts) : rng.pick(ascii));
}

// Writes `lines` full 64-character base64 lines, then one of 20 to 59 characters ending in '=',
// between BEGIN and END lines. Every line, the END line included, ends in a newline, so app_log
// can append the block as is.
inline std::string key_block(Random& rng, std::string_view kind_name, std::size_t lines) {
  std::string block = "-----BEGIN " + std::string(kind_name) + "-----\n";
  for (std::size_t i = 0; i < lines; ++i) block += chars(rng, base64, 64) + "\n";
  block += chars(rng, base64, 20 + rng.below(40)) + "=\n";
  return block + "-----END " + std::string(kind_name) + "-----\n";
}

// Carries secret()'s result to app_log. The text either becomes the entry's free text or, with
// block set, is appended verbatim after an announcing entry.
struct Secret {
  std::string text;
  bool block = false;  // whole lines of their own, after the line that announces them
};

// One secret or personal datum, personal data the most often.
inline Secret secret(Random& rng, AppLog kind) {
  const bool scripts = kind == AppLog::non_ascii;
  // Cumulative thresholds over 0..106 set the weights. Rolls 0..52 (53 of 107) give personal data:
  // emails 12, IP addresses 10, identifiers 8, phones 7, and so on. The rest are tokens,
  // credentials and blobs, and only roll 106 yields a multi-line result. For example, roll 50 is
  // at least 49 and under 53, so it gives a postal address.
  const std::size_t roll = rng.below(107);
  if (roll < 12) {
    const std::string address = email(rng, kind);
    switch (rng.below(4)) {
      // This and the phone case are the only templates with localised wording in the non-ASCII
      // kind; all others stay English.
      case 0: return {scripts ? std::string(rng.pick(sent_to)) + address : "receipt sent to " + address};
      case 1: return {"user " + address + " logged in"};
      case 2: return {"{\"email\": \"" + address + "\", \"verified\": true}"};
      default: return {"reply-to=<" + address + ">"};
    }
  }
  if (roll < 22) {
    switch (rng.below(4)) {
      case 0: return {"client " + ipv4(rng)};
      case 1: return {"X-Forwarded-For: " + ipv4(rng) + ", " + ipv4(rng)};
      case 2: return {"peer=" + ipv4(rng) + ":" + number(rng, 65536)};
      default: return {"connect from unknown[" + ipv4(rng) + "]"};
    }
  }
  if (roll < 30) {
    switch (rng.below(3)) {
      case 0: return {"user_id=" + uuid(rng)};
      case 1: return {"session " + uuid(rng) + " expired"};
      default: return {"{\"account\": \"" + uuid(rng) + "\"}"};
    }
  }
  if (roll < 37) {
    switch (rng.below(3)) {
      case 0: return {(scripts ? std::string(rng.pick(sent_to)) : "sms sent to ") + phone(rng)};
      case 1: return {"phone=" + phone(rng)};
      default: return {"Tel.: " + phone(rng) + " (mobile)"};
    }
  }
  // Half the time the number sits in a sentence with a random order number, otherwise after a bare
  // key.
  if (roll < 42) return {rng.percent(50) ? "charging card " + card(rng) + " for order " + number(rng, 100000) : "pan=" + card(rng)};
  if (roll < 46) {
    return {rng.percent(50) ? "refund to IBAN CH93 0076 2011 " + digits(rng, 4) + " " + digits(rng, 4) + " " + digits(rng, 1)
                            : "iban=CH" + digits(rng, 19)};
  }
  // Both forms share the 756.dddd.dddd.dd layout and differ only in the label.
  if (roll < 49) return {(rng.percent(50) ? "AHV-Nr. 756." : "ssn=756.") + digits(rng, 4) + "." + digits(rng, 4) + "." + digits(rng, 2)};
  if (roll < 53) return {address(rng, kind)};
  if (roll < 57) {
    // A 70/30 split between a short prefix with 36 alphanumerics and a longer form with a
    // 20-character uppercase segment and a 59-character tail. Both then go through
    // token_in_context.
    const std::string value = rng.percent(70) ? "ghp_" + chars(rng, alnum, 36)
                                              : "github_pat_11" + chars(rng, upper_digits, 20) + "_" + chars(rng, alnum, 59);
    return {token_in_context(rng, value, "GITHUB_TOKEN")};
  }
  // 30% take the first prefix and the rest the second, each followed by 24 alphanumerics.
  if (roll < 60) return {token_in_context(rng, (rng.percent(30) ? "sk_live_" : "sk_test_") + chars(rng, alnum, 24), "STRIPE_API_KEY")};
  if (roll < 62) return {"webhook secret whsec_" + chars(rng, alnum, 32) + " loaded"};
  if (roll < 65) return {token_in_context(rng, "AIza" + chars(rng, token_chars, 35), "GOOGLE_MAPS_KEY")};
  if (roll < 68) return {token_in_context(rng, "sk-proj-" + chars(rng, token_chars, 48), "OPENAI_API_KEY")};
  if (roll < 70) return {token_in_context(rng, "SG." + chars(rng, token_chars, 22) + "." + chars(rng, token_chars, 43), "SENDGRID_API_KEY")};
  if (roll < 72) {
    // Built from uppercase segments of 8 and 10 characters and a 24-character alphanumeric path.
    // The next branch is a shorter variant over plain http.
    return {"posting alert to https://hooks.slack.com/services/T" + chars(rng, upper_digits, 8) + "/B" +
            chars(rng, upper_digits, 10) + "/" + chars(rng, alnum, 24)};
  }
  if (roll < 73) return {"slack notifier target http://hooks.slack.com/workflows/" + chars(rng, alnum, 12) + " unreachable"};
  if (roll < 76) return {"aws access key AKIA" + chars(rng, upper_digits, 16) + " assumed role deploy"};
  if (roll < 79) return {"aws_secret_access_key " + chars(rng, base64, 40)};
  if (roll < 83) {
    // A fixed first segment, then a random segment after "eyJ" and a 43-character one, all joined
    // by dots into a three-part token.
    return {token_in_context(rng, "eyJhbGciOiJSUzI1NiIsInR5cCI6IkpXVCJ9.eyJ" + chars(rng, token_chars, 60) + "." +
                                      chars(rng, token_chars, 43),
                             "ID_TOKEN")};
  }
  if (roll < 87) {
    // The three spellings vary case and spacing around the header name and scheme.
    constexpr std::string_view forms[] = {"Authorization: Bearer ", "authorization:bearer ", "AUTHORIZATION : Bearer  "};
    return {"header " + std::string(rng.pick(forms)) + chars(rng, token_chars, 40)};
  }
  if (roll < 90) return {"fetching https://deploy:" + chars(rng, alnum, 14) + "@artifacts.acme.test/releases/app.tar.gz"};
  if (roll < 93) {
    constexpr std::string_view schemes[] = {"postgres", "mysql", "redis", "amqp", "mongodb+srv"};
    // Host, port and path stay fixed whichever scheme is picked.
    return {"datasource " + std::string(rng.pick(schemes)) + "://app:" + chars(rng, alnum, 16) + "@db.internal:5432/shop"};
  }
  if (roll < 95) {
    // The key-name segment appears half the time, so the connection string comes in two lengths.
    const std::string key_name = rng.percent(50) ? "SharedAccessKeyName=RootManageSharedAccessKey;" : "";
    return {"bus Endpoint=sb://acme-prod.servicebus.windows.net/;" + key_name + "SharedAccessKey=" +
            chars(rng, base64, 43) + "=;EntityPath=orders"};
  }
  if (roll < 97) return {token_in_context(rng, "cf_" + chars(rng, token_chars, 40), "CLOUDFLARE_API_TOKEN")};
  if (roll < 103) {
    // Rolls 97..102 give an unprefixed alphanumeric value of 6 to 25 characters. A match can only
    // rest on the key or phrase around it.
    const std::string value = chars(rng, alnum, 6 + rng.below(20));
    switch (rng.below(3)) {
      case 0: return {std::string(rng.pick(key_names)) + std::string(rng.pick(key_separators)) + value};
      case 1: return {"\"client_secret\": \"" + value + "\""};
      default: return {"login failed, password: '" + value + "'"};
    }
  }
  // A base64 run of 64 to 127 characters with no key beside it.
  if (roll < 106) return {"cookie payload " + chars(rng, base64, 64 + rng.below(64))};
  // The only multi-line result from secret(): a manifest with a random base64 password and a fixed
  // username. It is flagged as a block so app_log appends it after an announcing line instead of
  // inlining it.
  return {"apiVersion: v1\nkind: Secret\nmetadata:\n  name: db-credentials\ntype: Opaque\ndata:\n  password: " +
              chars(rng, base64, 24) + "=\n  username: YXBwdXNlcg==\n",
          true};
}

// Fixed text appended after some ERROR lines of the Java layout. It ends in a newline so the next
// entry starts on its own line.
inline constexpr std::string_view java_trace =
    "java.net.SocketTimeoutException: Read timed out\n"
    "\tat java.base/java.net.SocketInputStream.socketRead0(Native Method)\n"
    "\tat java.base/java.net.SocketInputStream.read(SocketInputStream.java:168)\n"
    "\tat com.acme.shipping.CarrierClient.track(CarrierClient.java:142)\n"
    "\tat com.acme.shipping.TrackingJob.run(TrackingJob.java:57)\n"
    "\t... 12 more\n";
inline constexpr std::string_view python_trace =
    "Traceback (most recent call last):\n"
    "  File \"/srv/app/worker/tasks.py\", line 88, in send_receipt\n"
    "    smtp.send_message(msg)\n"
    "  File \"/usr/lib/python3.11/smtplib.py\", line 986, in send_message\n"
    "    return self.sendmail(from_addr, to_addrs, flatmsg, mail_options, rcpt_options)\n"
    "ConnectionRefusedError: [Errno 111] Connection refused\n";
inline constexpr std::string_view settings_dump =
    "effective configuration:\n"
    "  server.port=8080\n"
    "  spring.datasource.url=jdbc:postgresql://db.internal:5432/shop\n"
    "  spring.jpa.open-in-view=false\n"
    "  management.endpoints.web.exposure.include=health,info\n"
    "  app.mail.from=no-reply\n";

// One line (or a few, for a trace) of one of the shapes; `extra` goes where the shape carries
// free text, customer fields follow it: a field and a review when `more_scripts` asks for them.
inline void append_entry(std::string& text, Random& rng, const LogTime& time, AppLog kind, const std::string& extra,
                         bool more_scripts) {
  // One draw picks the layout by range: 0-21 Java (22%), 22-35 ISO with component (14%), and 36-45
  // syslog (10%). Then 46-59 access (14%, turned to JSON in the non-ASCII kind), 60-75 JSON (16%),
  // and 76-87 logfmt (12%). Last come 88-95 klog (8%), 96-98 worker error with traceback (3%), and
  // 99 startup with settings (1%).
  const std::size_t shape = rng.below(100);
  // more_scripts asks for two fields, the second a review; otherwise 4% of entries get one field.
  const std::size_t fields = more_scripts ? 2 : rng.percent(4) ? 1 : 0;
  std::string tail = extra.empty() ? "" : " " + extra;
  // Text-form fields are drawn for every shape outside 60-75. The access layout, and non-ASCII
  // draws of 46-59 routed to JSON, then leave tail unprinted, but these draws still advance rng.
  if (shape < 60 || shape >= 76) {
    for (std::size_t i = 0; i < fields; ++i) tail += content(rng, kind, false, i == 1);
  }
  if (shape < 22) {
    const std::string_view level = rng.pick(java_levels);
    text += time.iso_comma() + " " + std::string(level) + " [" + std::string(rng.pick(threads)) + "] " +
            std::string(rng.pick(loggers)) + " - " + message(rng, kind) + tail + '\n';
    // 40% of ERROR lines in this layout are followed by the Java trace.
    if (level == "ERROR" && rng.percent(40)) text += java_trace;
  } else if (shape < 36) {
    text += time.iso_z() + " " + std::string(rng.pick(java_levels)) + " " + std::string(rng.pick(components)) + ": " +
            message(rng, kind) + tail + '\n';
  } else if (shape < 46) {
    text += time.syslog() + " " + std::string(rng.pick(hosts)) + " " + std::string(rng.pick(processes)) + "[" +
            number(rng, 32768) + "]: " + message(rng, kind) + tail + '\n';
  } else if (shape < 60 && kind != AppLog::non_ascii) {
    std::string target(rng.pick(paths));
    // Extra text becomes the query string with spaces and newlines turned into '+' and nothing
    // else encoded: "user a logged in" gives ?q=user+a+logged+in.
    if (!extra.empty()) {
      target += "?q=";
      for (char c : extra) target += c == ' ' || c == '\n' ? '+' : c;
    } else if (rng.percent(30)) {
      target += "?page=" + number(rng, 40) + "&sort=" + (rng.percent(50) ? "price" : "newest");
    }
    text += std::string(rng.pick(vhosts)) + " - - [" + time.access() + "] \"" + std::string(rng.pick(methods)) + " " +
            target + " HTTP/1.1\" " + std::string(rng.pick(statuses)) + " " + number(rng, 90000) + " \"-\" \"" +
            std::string(rng.pick(agents)) + "\" rt=0." + digits(rng, 3) + '\n';
  } else if (shape < 76) {  // and, in the non-ASCII kind, in place of the access lines: a shop's own log
    text += "{\"ts\":\"" + time.iso_offset() + "\",\"level\":\"" + std::string(rng.pick(lower_levels)) +
            "\",\"logger\":\"" + std::string(rng.pick(components)) + "\",\"msg\":\"" + json_escaped(message(rng, kind)) +
            "\",\"span_id\":\"" + chars(rng, hex, 16) + "\",\"duration_ms\":" + number(rng, 5000);
    // The secret or announcement goes into its own escaped detail field, apart from the message.
    if (!extra.empty()) text += ",\"detail\":\"" + json_escaped(extra) + "\"";
    for (std::size_t i = 0; i < fields; ++i) text += content(rng, kind, true, i == 1);
    text += "}\n";
  } else if (shape < 88) {
    // The message is quoted and escaped, while tail's key="value" fields follow unescaped before
    // took.
    text += "time=" + time.iso_z() + " level=" + std::string(rng.pick(lower_levels)) + " component=" +
            std::string(rng.pick(components)) + " msg=\"" + json_escaped(message(rng, kind)) + "\"" + tail + " took=" +
            number(rng, 900) + "ms\n";
  } else if (shape < 96) {
    text += std::string(rng.pick(klog_levels)) + time.klog() + "    " + number(rng, 9000) + " " +
            std::string(rng.pick(go_files)) + ":" + number(rng, 900) + "] " + message(rng, kind) + tail + '\n';
  } else if (shape < 99) {
    text += time.epoch() + " ERROR worker: task send_receipt failed" + tail + '\n';
    text += python_trace;
  } else {
    text += time.iso_z() + " INFO  main: starting acme-shop 4.2." + number(rng, 20) + tail + '\n';
    text += settings_dump;
  }
}

}  // namespace app_log_detail

// Entries until the text holds `bytes`; a new secret is due from 1 to 3 KB after the last one.
// Each kind of private-key block comes once, at a quarter, a half and three quarters of the text:
// a block pattern reaches from the first begin line of its kind to the last end line. The
// non-ASCII kind adds customer fields to an entry while less than 57% of the bytes so far are
// not ASCII.
inline std::string app_log(std::uint64_t seed, std::size_t bytes, AppLog kind) {
  using namespace app_log_detail;
  // The order sets which block comes first: the first due secret past a quarter of the size gets
  // RSA, then OPENSSH, then PGP, each once.
  constexpr std::string_view key_blocks[] = {"RSA PRIVATE KEY", "OPENSSH PRIVATE KEY", "PGP PRIVATE KEY BLOCK"};
  Random rng(seed);
  LogTime time;
  std::string text;
  // The last entry can overshoot bytes, and the extra 4096 leaves room for that without a late
  // reallocation.
  text.reserve(bytes + 4096);
  // The first secret is due after 1024 to 3071 bytes. The draw happens in the clean kind too, so
  // every kind starts from the same rng sequence.
  std::size_t next_secret = 1024 + rng.below(2048);
  std::size_t blocks = 0;
  std::size_t non_ascii_bytes = 0;
  // Stops at the first entry boundary at or past bytes, so the text always ends with a newline.
  while (text.size() < bytes) {
    time.ms += rng.below(400);
    Secret s;
    // The clean kind never enters here, so s stays empty and each entry gets no extra text.
    if (kind != AppLog::clean && text.size() >= next_secret) {
      // A block is placed only when a secret is due and the size has passed the next quarter mark.
      // With bytes = 1,000,000, the marks are 250,000, 500,000 and 750,000. Each block goes to the
      // first due secret after its mark, and once three are placed every later secret comes from
      // secret().
      if (blocks < std::size(key_blocks) && text.size() >= bytes / 4 * (blocks + 1)) {
        // Four to eleven full lines, plus the short closing line.
        s = {key_block(rng, key_blocks[blocks], 4 + rng.below(8)), true};
        ++blocks;
      } else {
        s = secret(rng, kind);
      }
      // Measured from the size before this entry is appended, so the gap includes the entry that
      // carries the secret.
      next_secret = text.size() + 1024 + rng.below(2048);
    }
    // Compares shares in integers. At 100,000 bytes with 56,000 non-ASCII, 5,600,000 < 5,700,000,
    // so fields are added. At 58,000 non-ASCII they stop until ASCII catches up, holding the share
    // near 57%.
    const bool more_scripts = kind == AppLog::non_ascii && non_ascii_bytes * 100 < text.size() * 57;
    const std::size_t start = text.size();
    // The announcing entry comes first, so the block starts on a fresh line after it.
    if (s.block) {
      append_entry(text, rng, time, kind, "loaded credentials from the secret store:", more_scripts);
      text += s.text;
    } else {
      append_entry(text, rng, time, kind, s.text, more_scripts);
    }
    // Counts only this entry's bytes with the high bit set; in UTF-8, exactly the bytes of
    // non-ASCII characters.
    for (std::size_t i = start; i < text.size(); ++i) non_ascii_bytes += static_cast<unsigned char>(text[i]) >> 7;
  }
  return text;
}

}  // namespace mv::corpora
