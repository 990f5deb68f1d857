// Greets by the time of day; the pages work without it.
document.addEventListener("DOMContentLoaded", function () {
  var hour = new Date().getHours();
  var text = hour < 12 ? "早上好！" : hour < 18 ? "下午好！" : "晚上好！";
  document.getElementById("greeting").textContent = text;
});
