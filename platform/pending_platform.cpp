// TEMPORARY: keeps the platform library non-empty until its first real file lands.
namespace {}
