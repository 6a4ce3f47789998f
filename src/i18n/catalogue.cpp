// The message texts of every locale. "MCP" is a product term and stays in
// Latin letters everywhere; "{0}" stays ASCII. Right-to-left texts carry no
// direction marks; where it reads naturally they open with a word in their
// own script, so that a display that guesses the direction from the first
// letter lays them out right to left.
#include "i18n/catalogue.h"

namespace bridge {

// Keyed by locale tag, and each locale lists the same five keys in the same order, so a new key
// belongs in every entry. In every locale, not_responding uses {0} twice, connection_failed and
// reply_too_large use it once, and not_configured and too_many_requests use no placeholder.
// Russian writes the unit of reply_too_large in its own script, and every other locale keeps MiB.
const MessageCatalogue kMessageCatalogue = {{
    {"en",
     {{
         {"not_configured", "MCP is not enabled or the access credentials are invalid"},
         {"connection_failed", "MCP connection failed ({0})"},
         {"not_responding",
          "{0} is not responding. Open {0}, make sure you're signed in and MCP is turned on in Settings, "
          "then try again."},
         {"too_many_requests", "MCP bridge is busy with too many requests. Try again in a moment."},
         {"reply_too_large", "The app's reply is too large for MCP (over {0} MiB)."},
     }}},
    {"zh-TW",
     {{
         {"not_configured", "MCP 未開啟或存取憑證無效"},
         {"connection_failed", "MCP 連線失敗（{0}）"},
         {"not_responding", "{0} 沒有回應。請開啟 {0}，確認已登入並在設定中開啟 MCP 後重試。"},
         {"too_many_requests", "MCP 橋接器因請求過多而忙碌。請稍後再試。"},
         {"reply_too_large", "應用程式的回應過大，無法透過 MCP 傳輸（超過 {0} MiB）。"},
     }}},
    {"ar",
     {{
         {"not_configured", "لم يتم تفعيل MCP أو أن بيانات اعتماد الوصول غير صالحة"},
         {"connection_failed", "فشل اتصال MCP ({0})"},
         {"not_responding",
          "لا يستجيب {0}. يُرجى فتح {0} والتأكد من تسجيل الدخول ومن تفعيل MCP في الإعدادات، ثم المحاولة مرة "
          "أخرى."},
         {"too_many_requests", "جسر MCP مشغول بعدد كبير جدًا من الطلبات. يُرجى المحاولة مرة أخرى بعد قليل."},
         {"reply_too_large", "استجابة التطبيق كبيرة جدًا بالنسبة إلى MCP (أكثر من {0} MiB)."},
     }}},
    {"bn",
     {{
         {"not_configured", "MCP চালু নেই অথবা অ্যাক্সেসের শংসাপত্র অবৈধ"},
         {"connection_failed", "MCP সংযোগ ব্যর্থ হয়েছে ({0})"},
         {"not_responding",
          "{0} সাড়া দিচ্ছে না। অনুগ্রহ করে {0} খুলুন, নিশ্চিত করুন যে আপনি সাইন ইন করেছেন এবং সেটিংসে MCP চালু "
          "আছে, তারপর আবার চেষ্টা করুন।"},
         {"too_many_requests", "অনেক বেশি অনুরোধের কারণে MCP ব্রিজ ব্যস্ত আছে। অনুগ্রহ করে কিছুক্ষণ পরে আবার চেষ্টা করুন।"},
         {"reply_too_large", "অ্যাপের উত্তর MCP-এর জন্য খুব বড় ({0} MiB-এর বেশি)।"},
     }}},
    {"fa",
     {{
         {"not_configured", "قابلیت MCP فعال نیست یا اعتبارنامه‌های دسترسی نامعتبر است"},
         {"connection_failed", "اتصال MCP ناموفق بود ({0})"},
         {"not_responding",
          "برنامه {0} پاسخ نمی‌دهد. لطفاً {0} را باز کنید، مطمئن شوید وارد حساب کاربری خود شده‌اید و MCP در "
          "تنظیمات روشن است، سپس دوباره تلاش کنید."},
         {"too_many_requests", "پل MCP به دلیل درخواست‌های بیش از حد مشغول است. لطفاً کمی بعد دوباره تلاش کنید."},
         {"reply_too_large", "پاسخ برنامه برای MCP بیش از حد بزرگ است (بیشتر از {0} MiB)."},
     }}},
    {"fil",
     {{
         {"not_configured", "Hindi naka-enable ang MCP o hindi valid ang mga access credential"},
         {"connection_failed", "Nabigo ang koneksyon sa MCP ({0})"},
         {"not_responding",
          "Hindi tumutugon ang {0}. Buksan ang {0}, tiyaking naka-sign in ka at naka-on ang MCP sa Mga Setting, "
          "pagkatapos ay subukang muli."},
         {"too_many_requests",
          "Abala ang MCP bridge sa napakaraming request. Subukang muli pagkalipas ng ilang sandali."},
         {"reply_too_large", "Masyadong malaki para sa MCP ang sagot ng app (lampas sa {0} MiB)."},
     }}},
    {"hi",
     {{
         {"not_configured", "MCP सक्षम नहीं है या एक्सेस क्रेडेंशियल अमान्य हैं"},
         {"connection_failed", "MCP कनेक्शन विफल रहा ({0})"},
         {"not_responding",
          "{0} प्रतिक्रिया नहीं दे रहा है। कृपया {0} खोलें, सुनिश्चित करें कि आप साइन इन हैं और सेटिंग्स में MCP चालू "
          "है, फिर से कोशिश करें।"},
         {"too_many_requests", "बहुत अधिक अनुरोधों के कारण MCP ब्रिज व्यस्त है। कृपया थोड़ी देर बाद फिर से कोशिश करें।"},
         {"reply_too_large", "ऐप की प्रतिक्रिया MCP के लिए बहुत बड़ी है ({0} MiB से अधिक)।"},
     }}},
    {"id",
     {{
         {"not_configured", "MCP tidak diaktifkan atau kredensial akses tidak valid"},
         {"connection_failed", "Koneksi MCP gagal ({0})"},
         {"not_responding",
          "{0} tidak merespons. Buka {0}, pastikan Anda sudah masuk dan MCP sudah diaktifkan di Pengaturan, lalu "
          "coba lagi."},
         {"too_many_requests",
          "Jembatan MCP sedang sibuk menangani terlalu banyak permintaan. Coba lagi dalam beberapa saat."},
         {"reply_too_large", "Respons aplikasi terlalu besar untuk MCP (lebih dari {0} MiB)."},
     }}},
    {"ja",
     {{
         {"not_configured", "MCP が有効になっていないか、アクセス認証情報が無効です"},
         {"connection_failed", "MCP 接続に失敗しました（{0}）"},
         {"not_responding",
          "{0} が応答していません。{0} を開き、サインインしていることと、設定で MCP がオンになっていることを確認して"
          "から、もう一度お試しください。"},
         {"too_many_requests",
          "MCP ブリッジはリクエストが多すぎるため混み合っています。しばらくしてからもう一度お試しください。"},
         {"reply_too_large", "アプリからの応答が大きすぎるため、MCP で送信できません（{0} MiB 超）。"},
     }}},
    {"ko",
     {{
         {"not_configured", "MCP가 활성화되지 않았거나 액세스 자격 증명이 유효하지 않습니다"},
         {"connection_failed", "MCP 연결에 실패했습니다({0})"},
         {"not_responding",
          "{0}이(가) 응답하지 않습니다. {0}을(를) 열고 로그인되어 있는지, 설정에서 MCP가 켜져 있는지 확인한 후 "
          "다시 시도해 주세요."},
         {"too_many_requests", "MCP 브리지가 너무 많은 요청을 처리하고 있습니다. 잠시 후 다시 시도해 주세요."},
         {"reply_too_large", "앱의 응답이 너무 커서 MCP로 전달할 수 없습니다({0}MiB 초과)."},
     }}},
    {"mr",
     {{
         {"not_configured", "MCP सक्षम केलेले नाही किंवा प्रवेश क्रेडेन्शियल्स अवैध आहेत"},
         {"connection_failed", "MCP कनेक्शन अयशस्वी झाले ({0})"},
         {"not_responding",
          "{0} प्रतिसाद देत नाही. कृपया {0} उघडा, तुम्ही साइन इन केले आहे आणि सेटिंग्जमध्ये MCP चालू आहे याची खात्री "
          "करा, नंतर पुन्हा प्रयत्न करा."},
         {"too_many_requests", "खूप जास्त विनंत्यांमुळे MCP ब्रिज व्यस्त आहे. कृपया थोड्या वेळाने पुन्हा प्रयत्न करा."},
         {"reply_too_large", "ॲपचा प्रतिसाद MCP साठी खूप मोठा आहे ({0} MiB पेक्षा जास्त)."},
     }}},
    {"ms",
     {{
         {"not_configured", "MCP tidak didayakan atau bukti kelayakan akses tidak sah"},
         {"connection_failed", "Sambungan MCP gagal ({0})"},
         {"not_responding",
          "{0} tidak bertindak balas. Sila buka {0}, pastikan anda telah log masuk dan MCP dihidupkan dalam "
          "Tetapan, kemudian cuba lagi."},
         {"too_many_requests",
          "Jambatan MCP sibuk dengan terlalu banyak permintaan. Sila cuba lagi dalam beberapa saat."},
         {"reply_too_large", "Balasan aplikasi terlalu besar untuk MCP (melebihi {0} MiB)."},
     }}},
    {"pa",
     {{
         {"not_configured", "MCP ਚਾਲੂ ਨਹੀਂ ਹੈ ਜਾਂ ਪਹੁੰਚ ਲਈ ਕ੍ਰੀਡੈਂਸ਼ੀਅਲ ਅਵੈਧ ਹਨ"},
         {"connection_failed", "MCP ਕਨੈਕਸ਼ਨ ਅਸਫਲ ਰਿਹਾ ({0})"},
         {"not_responding",
          "{0} ਜਵਾਬ ਨਹੀਂ ਦੇ ਰਿਹਾ। ਕਿਰਪਾ ਕਰਕੇ {0} ਖੋਲ੍ਹੋ, ਯਕੀਨੀ ਬਣਾਓ ਕਿ ਤੁਸੀਂ ਸਾਈਨ ਇਨ ਕੀਤਾ ਹੋਇਆ ਹੈ ਅਤੇ ਸੈਟਿੰਗਾਂ ਵਿੱਚ MCP "
          "ਚਾਲੂ ਹੈ, ਫਿਰ ਦੁਬਾਰਾ ਕੋਸ਼ਿਸ਼ ਕਰੋ।"},
         {"too_many_requests", "ਬਹੁਤ ਜ਼ਿਆਦਾ ਬੇਨਤੀਆਂ ਕਾਰਨ MCP ਬ੍ਰਿਜ ਵਿਅਸਤ ਹੈ। ਕਿਰਪਾ ਕਰਕੇ ਥੋੜ੍ਹੀ ਦੇਰ ਬਾਅਦ ਦੁਬਾਰਾ ਕੋਸ਼ਿਸ਼ ਕਰੋ।"},
         {"reply_too_large", "ਐਪ ਦਾ ਜਵਾਬ MCP ਲਈ ਬਹੁਤ ਵੱਡਾ ਹੈ ({0} MiB ਤੋਂ ਵੱਧ)।"},
     }}},
    {"ru",
     {{
         {"not_configured", "MCP не включён или учётные данные для доступа недействительны"},
         {"connection_failed", "Не удалось подключиться к MCP ({0})"},
         {"not_responding",
          "{0} не отвечает. Откройте {0}, убедитесь, что вы вошли в учётную запись и MCP включён в настройках, "
          "затем повторите попытку."},
         {"too_many_requests",
          "Мост MCP занят обработкой слишком большого числа запросов. Повторите попытку чуть позже."},
         {"reply_too_large", "Ответ приложения слишком велик для MCP (более {0} МиБ)."},
     }}},
    {"ta",
     {{
         {"not_configured", "MCP இயக்கப்படவில்லை அல்லது அணுகல் நற்சான்றுகள் தவறானவை"},
         {"connection_failed", "MCP இணைப்பு தோல்வியடைந்தது ({0})"},
         {"not_responding",
          "{0} பதிலளிக்கவில்லை. {0} ஐத் திறந்து, நீங்கள் உள்நுழைந்துள்ளீர்கள் என்பதையும் அமைப்புகளில் MCP "
          "இயக்கப்பட்டுள்ளது என்பதையும் உறுதிசெய்து, மீண்டும் முயலவும்."},
         {"too_many_requests",
          "மிக அதிகமான கோரிக்கைகளைக் கையாள்வதால் MCP பாலம் மும்முரமாக உள்ளது. சிறிது நேரம் கழித்து மீண்டும் முயலவும்."},
         {"reply_too_large", "பயன்பாட்டின் பதில் MCP-க்கு மிகப் பெரியதாக உள்ளது ({0} MiB-க்கு மேல்)."},
     }}},
    {"te",
     {{
         {"not_configured", "MCP ప్రారంభించబడలేదు లేదా యాక్సెస్ ఆధారాలు చెల్లవు"},
         {"connection_failed", "MCP కనెక్షన్ విఫలమైంది ({0})"},
         {"not_responding",
          "{0} ప్రతిస్పందించడం లేదు. దయచేసి {0}ని తెరిచి, మీరు సైన్ ఇన్ చేశారని మరియు సెట్టింగ్‌లలో MCP ఆన్‌లో "
          "ఉందని నిర్ధారించుకుని, ఆపై మళ్లీ ప్రయత్నించండి."},
         {"too_many_requests", "చాలా ఎక్కువ అభ్యర్థనల కారణంగా MCP బ్రిడ్జ్ బిజీగా ఉంది. దయచేసి కొద్దిసేపటి తర్వాత మళ్లీ ప్రయత్నించండి."},
         {"reply_too_large", "యాప్ ప్రతిస్పందన MCPకి చాలా పెద్దదిగా ఉంది ({0} MiB కంటే ఎక్కువ)."},
     }}},
    {"th",
     {{
         {"not_configured", "MCP ไม่ได้เปิดใช้งาน หรือข้อมูลรับรองการเข้าถึงไม่ถูกต้อง"},
         {"connection_failed", "การเชื่อมต่อ MCP ล้มเหลว ({0})"},
         {"not_responding",
          "{0} ไม่ตอบสนอง โปรดเปิด {0} ตรวจสอบให้แน่ใจว่าคุณลงชื่อเข้าใช้แล้วและเปิด MCP ในการตั้งค่าแล้ว "
          "จากนั้นลองอีกครั้ง"},
         {"too_many_requests", "บริดจ์ MCP ไม่ว่างเนื่องจากมีคำขอมากเกินไป โปรดลองอีกครั้งในอีกสักครู่"},
         {"reply_too_large", "การตอบกลับของแอปมีขนาดใหญ่เกินไปสำหรับ MCP (เกิน {0} MiB)"},
     }}},
    {"tr",
     {{
         {"not_configured", "MCP etkin değil veya erişim kimlik bilgileri geçersiz"},
         {"connection_failed", "MCP bağlantısı başarısız oldu ({0})"},
         {"not_responding",
          "{0} yanıt vermiyor. {0} uygulamasını açın, oturum açtığınızdan ve Ayarlar'da MCP'nin açık olduğundan "
          "emin olun, ardından tekrar deneyin."},
         {"too_many_requests", "MCP köprüsü çok fazla istekle meşgul. Biraz sonra tekrar deneyin."},
         {"reply_too_large", "Uygulamanın yanıtı MCP için çok büyük ({0} MiB sınırını aşıyor)."},
     }}},
    {"ur",
     {{
         {"not_configured", "یا تو MCP فعال نہیں ہے یا رسائی کی اسناد درست نہیں ہیں"},
         {"connection_failed", "MCP کنکشن ناکام ہو گیا ({0})"},
         {"not_responding",
          "ایپ {0} جواب نہیں دے رہی۔ براہ کرم {0} کھولیں، یقینی بنائیں کہ آپ سائن ان ہیں اور ترتیبات میں MCP آن ہے، "
          "پھر دوبارہ کوشش کریں۔"},
         {"too_many_requests",
          "بہت زیادہ درخواستوں کی وجہ سے MCP برج مصروف ہے۔ براہ کرم تھوڑی دیر بعد دوبارہ کوشش کریں۔"},
         {"reply_too_large", "ایپ کا جواب MCP کے لیے بہت بڑا ہے ({0} MiB سے زیادہ)۔"},
     }}},
    {"vi",
     {{
         {"not_configured", "MCP chưa được bật hoặc thông tin xác thực truy cập không hợp lệ"},
         {"connection_failed", "Kết nối MCP không thành công ({0})"},
         {"not_responding",
          "{0} không phản hồi. Vui lòng mở {0}, đảm bảo bạn đã đăng nhập và đã bật MCP trong Cài đặt, sau đó thử "
          "lại."},
         {"too_many_requests", "Cầu nối MCP đang bận vì có quá nhiều yêu cầu. Vui lòng thử lại sau giây lát."},
         {"reply_too_large", "Phản hồi của ứng dụng quá lớn đối với MCP (vượt quá {0} MiB)."},
     }}},
    {"zh-CN",
     {{
         {"not_configured", "MCP 未开启或访问凭证无效"},
         {"connection_failed", "MCP 连接失败（{0}）"},
         {"not_responding", "{0} 没有响应。请打开 {0}，确认已登录并在设置里开启 MCP 后重试。"},
         {"too_many_requests", "MCP 桥接器因请求过多而繁忙。请稍后再试。"},
         {"reply_too_large", "应用的响应过大，无法通过 MCP 传输（超过 {0} MiB）。"},
     }}},
}};

}  // namespace bridge
